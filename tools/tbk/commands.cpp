/*
 * Runs one tbk command: the first argument selects it, Args splits the rest into options and
 * positional arguments, and one function per command does the work through the default session, a
 * table or a query. Results go to `out`. Failures travel as exceptions up to Run, which writes
 * them to `err` and answers 1; a UsageError also brings the usage text. Most commands answer 0 by
 * returning normally, while move supplies its own status. Warnings gathered by the session are
 * printed last, on success and failure alike.
 */
#include "tools/tbk/commands.h"

#include <cctype>
#include <cstdlib>
#include <stdexcept>

#include "db/core/batch_move.h"
#include "db/core/dataset.h"
#include "db/core/errors.h"
#include "db/core/reject_file.h"
#include "db/core/session.h"
#include "types/scope_guard.h"
#include "tools/tbk/csv.h"
#include "tools/tbk/samples.h"

namespace tbk {

namespace {

const char* kUsage =
    "usage:\n"
    "  tbk aliases\n"
    "  tbk tables DB [--pattern P] [--ext] [--system]\n"
    "  tbk fields DB TABLE\n"
    "  tbk sql DB [--] STATEMENT\n"
    "  tbk move [--mode MODE] [--map DST=SRC]... [--rejects FILE] [--stop-at-refused]\n"
    "           SRCDB SRCTABLE DSTDB DSTTABLE\n"
    "  tbk samples DIR [--rows N]\n";

// A wrong command line, kept apart from other failures so that Run can add the usage text to the
// message.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An option's name: two dashes and a word. An SQL statement that starts with a "-- comment" is
// no option.
bool isOptionName(const std::string& a) {
    // rfind with position 0 tests for a prefix. "--map" is an option, a bare "--" is too short,
    // and "-- note" fails at the blank. A comment written without a blank, such as "--note", does
    // count as an option, so such a statement needs a "--" argument before it.
    if (a.size() <= 2 || a.rfind("--", 0) != 0) return false;
    for (std::size_t i = 2; i < a.size(); ++i)
        if (!std::islower(static_cast<unsigned char>(a[i])) && a[i] != '-') return false;
    return true;
}

// Splits options from positional arguments; `flags` take no value. After "--" every argument is
// positional.
struct Args {
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> options;

    // `from` is the index of the first argument after the command name. For move, "--map A=B
    // --stop-at-refused S T U V" gives the options --map with "A=B" and --stop-at-refused with an
    // empty value, and the positionals S, T, U, V.
    Args(const std::vector<std::string>& args, std::size_t from, const std::vector<std::string>& flags) {
        bool optionsEnded = false;
        for (std::size_t i = from; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (!optionsEnded && a == "--") {
                optionsEnded = true;
            } else if (!optionsEnded && isOptionName(a)) {
                bool flag = false;
                for (const auto& f : flags) flag |= f == a;
                if (flag) {
                    options.emplace_back(a, "");
                } else {
                    // The next argument is taken as the value whatever it looks like, even if it
                    // starts with two dashes.
                    if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
                    options.emplace_back(a, args[++i]);
                }
            } else {
                positional.push_back(a);
            }
        }
    }
    bool has(const std::string& name) const {
        for (const auto& o : options)
            if (o.first == name) return true;
        return false;
    }
    // The last occurrence wins: "--mode copy --mode update" gives "update". An option that may
    // repeat, such as --map, is read from `options` directly.
    std::string value(const std::string& name, const std::string& fallback) const {
        std::string v = fallback;
        for (const auto& o : options)
            if (o.first == name) v = o.second;
        return v;
    }
    void expect(std::size_t count, const char* what) const {
        if (positional.size() != count) throw UsageError(std::string("expected ") + what);
    }
};

void aliases(std::ostream& out) {
    db::TSession& session = db::TSession::Default();
    std::vector<std::string> names;
    session.GetAliasNames(names);
    for (const auto& n : names) out << n << '\t' << session.GetAliasDriverName(n) << '\n';
}

void tables(const Args& a, std::ostream& out) {
    a.expect(1, "DB");
    std::vector<std::string> names;
    db::TSession::Default().GetTableNames(a.positional[0], a.value("--pattern", "*"), a.has("--ext"), a.has("--system"),
                                          names);
    for (const auto& n : names) out << n << '\n';
}

void fields(const Args& a, std::ostream& out) {
    a.expect(2, "DB TABLE");
    db::TTable table;
    table.SetDatabaseName(a.positional[0]);
    table.SetTableName(a.positional[1]);
    table.Open();
    for (const auto& f : table.FieldDefs())
        out << f.FieldNo << '\t' << f.Name << '\t' << db::FieldTypeText[f.DataType] << '\t' << f.Size << '\n';
}

void sql(const Args& a, std::ostream& out) {
    a.expect(2, "DB STATEMENT");
    db::TQuery query;
    query.SetDatabaseName(a.positional[0]);
    query.SQL().Add(a.positional[1]);
    try {
        // Whether the statement yields rows is learned by opening it. ENoResultSet means it has
        // none, and the count is then read from the same query without running it again.
        query.Open();
    } catch (const db::ENoResultSet&) {
        out << query.RowsAffected() << " rows affected\n";
        return;
    }
    WriteCsv(query, out);
}

// The exit status of a move that ran to its end with records refused.
constexpr int kSomeRefused = 2;

// Prints "N moved, R refused", then "renamed DEST=SOURCE" for each field that a copy named
// otherwise than the source; the refused records go to --rejects. Answers the exit status: 0 when
// everything moved, kSomeRefused when records were refused; a failure throws with what stays.
int move(const Args& a, std::ostream& out) {
    a.expect(4, "SRCDB SRCTABLE DSTDB DSTTABLE");
    static const std::pair<const char*, db::TBatchMode> modes[] = {
        {"append", db::batAppend}, {"appendupdate", db::batAppendUpdate}, {"copy", db::batCopy},
        {"delete", db::batDelete}, {"update", db::batUpdate}};
    std::string modeName = a.value("--mode", "append");
    // Stays null for an unknown name. The check comes before a table is opened, so a mistyped mode
    // touches no data.
    const db::TBatchMode* mode = nullptr;
    for (const auto& m : modes)
        if (modeName == m.first) mode = &m.second;
    if (!mode) throw UsageError("--mode takes append, appendupdate, copy, delete or update");
    db::TTable source;
    source.SetDatabaseName(a.positional[0]);
    source.SetTableName(a.positional[1]);
    source.Open();
    db::TTable destination;
    destination.SetDatabaseName(a.positional[2]);
    destination.SetTableName(a.positional[3]);
    db::TBatchMove batch;
    batch.Source = &source;
    batch.Destination = &destination;
    batch.Mode = *mode;
    for (const auto& o : a.options)
        if (o.first == "--map") batch.Mappings.Add(o.second);
    // Moves every record it can and refuses the others, unless told to stop at the first.
    batch.AbortOnKeyViol = batch.AbortOnProblem = a.has("--stop-at-refused");
    const std::string rejects = a.value("--rejects", "");
    // Captures by reference, so it reads the counts as they stand after Execute, whether that
    // returned or threw.
    const auto report = [&] {
        out << batch.MovedCount() << " moved, " << batch.ProblemCount() << " refused\n";
        for (const auto& line : batch.RenamedFields().lines()) out << "renamed " << line << '\n';
        if (!rejects.empty()) db::SaveRefusedRecords(batch, rejects);
    };
    try {
        batch.Execute();
    } catch (const db::EDatabaseError&) {
        // A move that breaks off may already have moved records, so the counts and the rejects
        // file are written before the error goes on to Run, which answers 1.
        report();
        throw;
    }
    report();
    return batch.ProblemCount() > 0 ? kSomeRefused : 0;
}

void samples(const Args& a, std::ostream& out) {
    a.expect(1, "DIR");
    std::string rows = a.value("--rows", "50");
    char* end = nullptr;
    // strtol leaves `end` at the first character it did not use: for "12x" that is the "x", so the
    // text is refused. "0" is read completely but fails the lower limit.
    long n = std::strtol(rows.c_str(), &end, 10);
    if (rows.empty() || *end || n < 1) throw UsageError("--rows takes a whole number of 1 or more");
    WriteSamples(a.positional[0], n);
    out << "Sample data written to " << a.positional[0] << '\n';
}

// What the table readers passed over or repaired while the command ran, one line each.
void printWarnings(std::ostream& err) {
    // Called from a scope guard's destructor, where an escaping exception would end the program,
    // so a failure to fetch the warnings is dropped.
    try {
        for (const auto& warning : db::TSession::Default().TakeWarnings()) err << "warning: " << warning << '\n';
    } catch (const std::exception&) {
    }
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Declared outside the try block, so it runs after the handlers below and the warnings follow
    // the error message.
    const db::ScopeExit warningsAtEnd([&err] { printWarnings(err); });
    try {
        if (args.empty()) throw UsageError("a command is needed");
        const std::string& command = args[0];
        if (command == "aliases") {
            Args(args, 1, {}).expect(0, "no arguments");
            aliases(out);
        } else if (command == "tables") {
            tables(Args(args, 1, {"--ext", "--system"}), out);
        } else if (command == "fields") {
            fields(Args(args, 1, {}), out);
        } else if (command == "sql") {
            sql(Args(args, 1, {}), out);
        } else if (command == "move") {
            return move(Args(args, 1, {"--stop-at-refused"}), out);
        } else if (command == "samples") {
            samples(Args(args, 1, {}), out);
        } else if (command == "--help" || command == "-h" || command == "help") {
            out << kUsage;
        } else {
            throw UsageError("unknown command " + command);
        }
        return 0;
    } catch (const UsageError& e) {
        err << "tbk: " << e.what() << '\n' << kUsage;
    } catch (const std::exception& e) {
        err << e.what() << '\n';
    }
    return 1;
}

}  // namespace tbk
