// Where the program keeps DEFAULT.TXT and its pictures: the directory it
// is started in, --dir DIR, or with --desktop its data directory.
#pragma once

#include <string>

#include "platform/host/options.h"

namespace host {

// $XDG_DATA_HOME/hellwave, or ~/.local/share/hellwave.
std::string data_dir();

// Enters the working directory the options ask for, creating the data
// directory if need be. False with `error` naming the directory when it
// cannot be used.
bool enter_working_dir(const Options& o, std::string& error);

}  // namespace host
