#include "db/core/password_prompt.h"

namespace db {

namespace {

PasswordPrompt& installed() {
    static PasswordPrompt prompt;
    return prompt;
}

}  // namespace

void SetPasswordPrompt(PasswordPrompt prompt) { installed() = std::move(prompt); }

const PasswordPrompt& GetPasswordPrompt() { return installed(); }

}  // namespace db
