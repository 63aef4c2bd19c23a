/* Writes a Paradox fixture with Debian's pxlib (only ever a source of files for our reader to read,
 * never our writer). Row i holds values computed from i; the test computes the same values.
 * Usage: px_make OUT.db OUT.mb ROWS */
#include <paradox.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Drops pxlib's messages, so a failed run shows only in the exit status: 2 for missing arguments,
   1 when a file cannot be created. */
static void quiet(pxdoc_t *p, int level, const char *msg, void *data) {
    (void)p; (void)data; (void)level; (void)msg;
}

int main(int argc, char **argv) {
    if (argc < 4) return 2;
    int rows = atoi(argv[3]);
    /* Lengths are bytes in the record, 87 in all, which must fit `record`. The order here, the
       steps of `p` below and the test's expectedPxMakeRow have to change together. */
    static const struct { const char *name; int type, len; } columns[] = {
        {"Name", pxfAlpha, 20}, {"Born", pxfDate, 4}, {"Small", pxfShort, 2}, {"Count", pxfLong, 4},
        {"Price", pxfCurrency, 8}, {"Ratio", pxfNumber, 8}, {"Flag", pxfLogical, 1}, {"Clock", pxfTime, 4},
        {"Stamp", pxfTimestamp, 8}, {"Seq", pxfAutoInc, 4}, {"Raw", pxfBytes, 4}, {"Notes", pxfMemoBLOb, 20},
    };
    int n = sizeof columns / sizeof columns[0];
    PX_boot();
    pxdoc_t *doc = PX_new2(quiet, NULL, NULL, NULL);
    /* Zeroed memory leaves the members not set below, such as the decimals, at 0. */
    pxfield_t *fields = calloc(n, sizeof(pxfield_t));
    for (int i = 0; i < n; i++) {
        fields[i].px_fname = strdup(columns[i].name);
        fields[i].px_ftype = columns[i].type;
        fields[i].px_flen = columns[i].len;
    }
    if (PX_create_file(doc, fields, n, argv[1], pxfFileTypNonIndexDB) < 0) return 1;
    pxblob_t *blob = PX_new_blob(doc);
    if (PX_create_blob_file(blob, argv[2]) < 0) return 1;
    /* Ties the blob file to the table; it has to happen before the first PX_put_data_blob, which
       is given only `doc`. */
    doc->px_blob = blob;
    char record[128], text[64];
    for (int i = 0; i < rows; i++) {
        /* A field left all zero reads as NULL, so skipping a put makes a NULL, as for Name in rows
           7 and 57. Without the clearing, the previous row's value would show through. */
        memset(record, 0, sizeof record);
        char *p = record;
        snprintf(text, sizeof text, "row %d", i);
        if (i % 50 != 7) PX_put_data_alpha(doc, p, 20, text);
        p += 20;
        /* Days counted with 1 January of year 1 as day 1, so row 0 is 3 September 1999. */
        if (i % 50 != 8) PX_put_data_long(doc, p, 4, 730000 + i);
        p += 4;
        PX_put_data_short(doc, p, 2, (short)((i % 2 ? -1 : 1) * i));
        p += 2;
        PX_put_data_long(doc, p, 4, i * 100000 - 5000000);
        p += 4;
        PX_put_data_double(doc, p, 8, i * 1.25 - 100);
        p += 8;
        PX_put_data_double(doc, p, 8, i / 3.0 - 10);
        p += 8;
        if (i % 3 != 2) PX_put_data_byte(doc, p, 1, (char)(i % 2));
        p += 1;
        /* Milliseconds since midnight; the remainder keeps them within one day, so row 1417 wraps
           round to 38417. */
        PX_put_data_long(doc, p, 4, (i * 61001) % 86400000);
        p += 4;
        /* Milliseconds again, but counted through the days as well: row i's date at 01:00. */
        PX_put_data_double(doc, p, 8, (730000.0 + i) * 86400000.0 + 3600000.0);
        p += 8;
        PX_put_data_long(doc, p, 4, i + 1);
        p += 4;
        p[0] = 1; p[1] = (char)(i & 0xff); p[2] = 2; p[3] = 3;
        p += 4;
        /* Memos: short ones live in the 10-byte leader, every 10th is long (every 20th > 2 KB). */
        char memo[4000];
        if (i % 10 == 0) {
            int len = i % 20 == 0 ? 3000 : 300;
            /* Starting the alphabet at i makes long memos differ: row 10 begins with k, row 20
               with u. */
            for (int k = 0; k < len; k++) memo[k] = (char)('a' + (k + i) % 26);
            PX_put_data_blob(doc, p, 20, memo, len);
        } else {
            snprintf(memo, sizeof memo, "m%d", i);
            PX_put_data_blob(doc, p, 20, memo, (int)strlen(memo));
        }
        /* Comes last, once the memo's put has filled in the final 20 bytes of the record. */
        PX_put_record(doc, record);
    }
    PX_close(doc);
    return 0;
}
