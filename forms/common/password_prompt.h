// The program's answer to a server that asks for a password at connect time: the password
// dialog, shown with the normal cursor even while the hourglass is up.
#pragma once

namespace forms {

// Installs the prompt in the data layer, for every connection the program makes from now on.
void InstallPasswordPrompt();

}  // namespace forms
