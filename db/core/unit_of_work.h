// One unit of work on a database, the same for every driver: begun, then the work, then
// committed; when the work or the commit fails, given back, and the failure goes on. Each driver
// says what its three steps are (a savepoint, a transaction, an undo journal).
#pragma once

#include <type_traits>
#include <utility>

namespace db {

// `begin` runs first; when it fails nothing else runs. `rollback` runs on the failure path: it
// gives back what the unit did and may throw an error that says more than the work's (a unit
// that could not be given back), which then replaces it.
template <class Begin, class Commit, class Rollback>
struct UnitSteps {
    Begin begin;
    Commit commit;
    Rollback rollback;
};

template <class Begin, class Commit, class Rollback>
UnitSteps(Begin, Commit, Rollback) -> UnitSteps<Begin, Commit, Rollback>;

template <class Steps, class Work>
auto RunAsUnit(Steps&& steps, Work&& work) -> decltype(work()) {
    steps.begin();
    try {
        if constexpr (std::is_void_v<decltype(work())>) {
            work();
            steps.commit();
        } else {
            auto answer = work();
            steps.commit();
            return answer;
        }
    } catch (...) {
        steps.rollback();
        throw;
    }
}

}  // namespace db
