// Asking the user for a password at connect time. A server may ask for a password that the
// configuration never holds (passwords are not stored there); the driver then calls the prompt
// that the program installed, with the alias and the user it connects as. The answer lives in
// memory for that connection attempt only: it is never logged, shown or written anywhere.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace db {

// Answers the password, or nothing when the user cancels.
using PasswordPrompt = std::function<std::optional<std::string>(const std::string& alias, const std::string& user)>;

// Installs the prompt (an empty function removes it). Without one, a connection whose server
// asks for a password fails with an error naming the alias and the user.
void SetPasswordPrompt(PasswordPrompt prompt);
// The installed prompt, empty when there is none.
const PasswordPrompt& GetPasswordPrompt();

}  // namespace db
