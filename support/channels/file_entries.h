// Files by their DOS names: rename, delete, and the sweep of abandoned scratch files.
#pragma once

#include <string_view>

#include "support/channels/channel_open.h"
#include "support/values/raise.h"

namespace ploven {

void rename_file(std::string_view old_name, std::string_view new_name,
                 const Site& site = Site::current());
void delete_file(std::string_view name, const Site& site = Site::current());

// Deletes the scratch files of `directory` + `stem` + up to scratch_digits bytes + `extension`
// that runs which have ended left behind (a run that was killed); those still in use stay.
void delete_abandoned_scratch(std::string_view directory, std::string_view stem,
                              std::string_view extension, const Site& site = Site::current());

// Puts the scratch file of output channel `channel`, once it is on the disk, in place of `to` in
// one atomic step, with the access rights of `to`, and closes the channel.
void replace_file(std::int16_t channel, std::string_view to, const Site& site = Site::current());

// Closes a scratch file's output channel, if it is open, and deletes the file.
void discard_scratch(std::int16_t channel, const Site& site = Site::current());

}  // namespace ploven
