/* Reads a Paradox table with Debian's pxlib and prints its fields and records, so that tests can
 * compare our reader and writer with an independent one. Values: \N for NULL, integers in decimal,
 * doubles with 17 digits, text and bytes in hex, BCD as pxlib's own text.
 * Usage: px_dump TABLE.db [--mb FILE.mb] [--px FILE.px] */
#include <paradox.h>
#include <stdio.h>
#include <string.h>

static void hex(const char *p, int n) {
    for (int i = 0; i < n; i++) printf("%02x", (unsigned char)p[i]);
}

static void quiet(pxdoc_t *p, int level, const char *msg, void *data) {
    (void)p; (void)data;
    fprintf(stderr, "pxlib(%d): %s\n", level, msg);
}

int main(int argc, char **argv) {
    const char *mb = NULL, *px = NULL;
    if (argc < 2) return 2;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--mb") == 0) mb = argv[i + 1];
        if (strcmp(argv[i], "--px") == 0) px = argv[i + 1];
    }
    PX_boot();
    pxdoc_t *doc = PX_new2(quiet, NULL, NULL, NULL);
    if (PX_open_file(doc, argv[1]) < 0) { fprintf(stderr, "cannot open\n"); return 1; }
    if (mb && PX_set_blob_file(doc, mb) < 0) { fprintf(stderr, "cannot open blob file\n"); return 1; }
    if (px) {
        pxdoc_t *index = PX_new2(quiet, NULL, NULL, NULL);
        if (PX_open_file(index, px) < 0 || PX_read_primary_index(index) < 0 || PX_add_primary_index(doc, index) < 0) {
            printf("index\tfailed\n");
            return 1;
        }
        printf("index\tok\n");
    }
    int n = PX_get_num_fields(doc);
    pxfield_t *fields = PX_get_fields(doc);
    printf("fields\t%d\n", n);
    for (int i = 0; i < n; i++)
        printf("F\t%s\t%d\t%d\t%d\n", fields[i].px_fname, fields[i].px_ftype, fields[i].px_flen, fields[i].px_fdc);
    int records = PX_get_num_records(doc);
    printf("records\t%d\n", records);
    for (int r = 0; r < records; r++) {
        pxval_t **values = PX_retrieve_record(doc, r);
        if (!values) { printf("R\tunreadable\n"); continue; }
        printf("R");
        for (int i = 0; i < n; i++) {
            pxval_t *v = values[i];
            printf("\t");
            if (v->isnull) { printf("\\N"); continue; }
            switch (v->type) {
                case pxfAlpha: case pxfMemoBLOb: case pxfFmtMemoBLOb: case pxfBLOb: case pxfOLE: case pxfGraphic:
                case pxfBytes:
                    hex(v->value.str.val, v->value.str.len);
                    break;
                case pxfBCD:
                    printf("%s", v->value.str.val);
                    break;
                case pxfCurrency: case pxfNumber: case pxfTimestamp:
                    printf("%.17g", v->value.dval);
                    break;
                default:
                    printf("%ld", v->value.lval);
            }
        }
        printf("\n");
    }
    PX_close(doc);
    return 0;
}
