// A seam for the tests that kill a writer or a recovery at a chosen point. Nothing calls a hook
// unless a program installed one: only the tests' own build of tbk does (tests/support).
#pragma once

namespace db::local {

// `point` names the moment ("change": a change is about to reach a file, `count` changes of the
// transaction before it; "journal-start": a new journal is written and locked but not yet in
// place; "restore": a recovery is about to give back its `count`+1th file; "wait": a writer
// found another transaction under way and waits for the `count`+1th time).
using JournalTestHook = void (*)(const char* point, long count);
void SetJournalTestHook(JournalTestHook hook);
void JournalTestPoint(const char* point, long count);

}  // namespace db::local
