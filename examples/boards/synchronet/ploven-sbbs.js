// The caller-ID door on Synchronet: the external program's command line is
//   ?/srv/bbs/boards/synchronet/ploven-sbbs.js
// (a script module: no shell ever sees the command line). It writes what the call's connection
// is to plovcli.txt in the node directory, runs ploven-sbbs.sh as a native program on standard
// input and output, and puts the minutes the door added into the caller's minute bank.
//
// A telnet caller chooses his terminal type and his telnet location, and Synchronet copies the
// first word of the location of a "sexpots" terminal into the client address: those prove
// nothing by themselves.
// The connection's own remote address and local port come from the operating system, so
// ploven-sbbs.sh takes a number only from a connection that a named modem front end made.
"use strict";

// EX_STDIO and EX_NATIVE, the modes of bbs.exec, are defined in exec/load/sbbsdefs.js.
load("sbbsdefs.js");

// Where the kit is; a sysop who keeps it elsewhere gives the wrapper as the module's argument.
var wrapper = argv.length > 0 ? argv[0] : "/srv/bbs/boards/synchronet/ploven-sbbs.sh";

// A value on one line of printable ASCII: nothing a caller sends can start a line of its own.
function one_line(value) {
  return String(value === undefined || value === null ? "" : value).replace(/[^\x20-\x7e]/g, "?");
}

function write_lines(name, lines) {
  var file = new File(name);
  if (!file.open("w")) return false;
  for (var i = 0; i < lines.length; i++) file.writeln(lines[i]);
  file.close();
  return true;
}

var report = system.node_dir + "plovcli.txt";
var minutes_file = system.node_dir + "plovmin.txt";
file_remove(minutes_file);
// The connection's own facts first: of a name given twice, ploven takes the first line.
if (!write_lines(report, [
  "PROTOCOL=" + one_line(client.protocol),
  "PEER=" + one_line(client.socket.remote_ip_address),
  "PORT=" + one_line(client.socket.local_port),
  "TERMINAL=" + one_line(console.terminal),
  "CID=" + one_line(client.ip_address)
])) {
  log("ploven: cannot write " + report + ": the caller line gets no number");
}

// bbs.exec gives the program's exit code.
var code = bbs.exec(wrapper, EX_STDIO | EX_NATIVE);
file_remove(report);

if (code === 100) {
  var file = new File(minutes_file);
  if (file.open("r")) {
    var added = parseInt(file.readln(), 10);
    file.close();
    if (added > 0 && added < 10000) user.security.minutes += added;
  }
  file_remove(minutes_file);
}
