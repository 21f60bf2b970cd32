// How list and find show a register line: the number, and the date, time, name and city of its
// call-log line where there is one.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "sysop/node_config.h"
#include "sysop/register_lines.h"

namespace ploven::sysop {

// The register's lines and the call log's calls of a node; a Failure, with the reason, when the
// register cannot be read (a missing call log is no failure).
struct RegisterListing {
  NodeFiles files;
  TextLines register_lines;
  std::map<std::string, LoggedCall> calls;
};
void read_register_listing(const std::string& directory, RegisterListing& listing);

std::string listed_line(const RegisterListing& listing, const TextLine& line);
nlohmann::json listed_json(const RegisterListing& listing, const TextLine& line);

}  // namespace ploven::sysop
