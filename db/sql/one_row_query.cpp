/*
 * Judges statements by their tokens and a plan by substring search in its JSON text; the token
 * tests need lists without spaces and comments, as they look at the first token and at direct
 * neighbours.
 */
#include "db/sql/one_row_query.h"

namespace db::sql {

bool IsQuery(const std::vector<Token>& tokens) {
    if (tokens.empty()) return false;
    if (tokens[0].isPunct('(')) return true;
    for (const char* keyword : {"SELECT", "WITH", "VALUES", "TABLE"})
        if (tokens[0].isKeyword(keyword)) return true;
    return false;
}

bool CallsAnAggregate(const std::vector<Token>& tokens) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i + 1].isPunct('('))
            for (const char* name : {"COUNT", "SUM", "AVG", "MIN", "MAX"})
                if (tokens[i].isKeyword(name)) return true;
    return false;
}

bool PlanAnswersOneRow(std::string_view plan) {
    // The top node's keys come first, before those of the nodes under it ("Plans").
    const auto startsAt = [&](std::size_t at, std::string_view text) { return plan.substr(at, text.size()) == text; };
    const std::size_t node = plan.find("\"Node Type\": ");
    if (node == std::string_view::npos || !startsAt(node, "\"Node Type\": \"Aggregate\",")) return false;
    const std::size_t strategy = plan.find("\"Strategy\": ", node);
    // A missing key gives npos: without a strategy the comparison fails, without child plans any
    // strategy found passes it. A strategy that first appears below "Plans" belongs to a child and
    // is refused.
    return strategy < plan.find("\"Plans\": ", node) && startsAt(strategy, "\"Strategy\": \"Plain\"");
}

}  // namespace db::sql
