// Showing the register's lines with their calls.
#include "sysop/register_listing.h"

#include "sysop/commands.h"
#include "sysop/visible.h"

namespace ploven::sysop {

// Joins the lines of a node's register with the calls in its log, for display as text or JSON. The
// listing is filled here first; listed_line and listed_json then only read it, one register line
// at a time.
void read_register_listing(const std::string& directory, RegisterListing& listing) {
  Outcome<NodeFiles> files = read_node_files(directory);
  if (files.problem) fail(exit_findings, *files.problem);
  listing.files = std::move(files.value);
  const Outcome<std::string> register_bytes = read_named_file(listing.files.register_name);
  if (const auto& reason = register_bytes.problem) {
    // A reason with a colon is shown as it stands; one without gets the register's name in front.
    fail(exit_findings, reason->find(':') == std::string::npos
                            ? listing.files.register_name + ": " + *reason
                            : *reason);
  }
  listing.register_lines = appended_lines(register_bytes.value);
  // Any failure to read the log leaves calls empty, and the numbers are still listed.
  if (const Outcome<std::string> log = read_named_file(listing.files.log_name); !log.problem)
    listing.calls = logged_calls(log.value);
}

std::string listed_line(const RegisterListing& listing, const TextLine& line) {
  std::string shown = visible(line.text);
  // Looked up by the exact text of the line, not by its number key.
  const auto call = listing.calls.find(line.text);
  if (call != listing.calls.end()) {
    shown += "  " + call->second.date + " " + call->second.time + "  " +
             visible(call->second.name) + "  " + visible(call->second.city);
  }
  return shown;
}

nlohmann::json listed_json(const RegisterListing& listing, const TextLine& line) {
  nlohmann::json entry = {{"number", code_points(line.text)}};
  const auto call = listing.calls.find(line.text);
  // Without a call the four fields are absent, not empty.
  if (call != listing.calls.end()) {
    entry["date"] = code_points(call->second.date);
    entry["time"] = code_points(call->second.time);
    entry["name"] = code_points(call->second.name);
    entry["city"] = code_points(call->second.city);
  }
  return entry;
}

}  // namespace ploven::sysop
