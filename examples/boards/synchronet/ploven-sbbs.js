// The caller-ID door on Synchronet: the external program's command line is
//   ?/srv/bbs/boards/synchronet/ploven-sbbs.js
// (a script module: no shell ever sees the command line). It writes what the call's connection
// is to plovcli.txt in the node directory, runs ploven-sbbs.sh as a native program on standard
// input and output with this node's number, its directory and the caller's time limit, and puts
// the minutes the door added into the caller's minute bank.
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

// Synchronet splits a native command line at every blank, and gives one that holds any of <>|;"
// to the system shell (external in src/sbbs3/xtrn.cpp): a word of the wrapper's command line is
// printable ASCII with none of those, or the wrapper is not run.
function command_word(value) {
  return /^[\x21-\x7e]+$/.test(value) && !/[<>|;"]/.test(value);
}

// This node's own number and directory, never the environment's: Synchronet sets SBBSNNUM and
// SBBSNODE for the whole multi-node process just before a program starts.
var node = String(bbs.node_num);
var node_dir = String(system.node_dir);

// The door raises line 19 by its bonus up to the caller line's time limit: the caller's own limit
// of this call (the minutes his level gives a call), or the minutes he has left when that is more
// (bbs.time_left, in seconds, counts his minute bank and any extra time), so that nobody loses
// minutes by being verified.
function time_limit() {
  var left = Math.ceil(Number(bbs.time_left) / 60);
  var per_call = Number(user.limits.time_per_logon);
  var limit = Math.max(isFinite(left) ? left : 0, isFinite(per_call) ? per_call : 0);
  return String(Math.min(Math.max(Math.floor(limit), 0), 9999));
}

var report = node_dir + "plovcli.txt";
var minutes_file = node_dir + "plovmin.txt";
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
var words = [wrapper, node, node_dir, time_limit()];
var code = -1;
if (words.every(command_word)) {
  code = bbs.exec(words.join(" "), EX_STDIO | EX_NATIVE);
} else {
  log("ploven: the wrapper, the node number or the node directory holds a blank or one of " +
      "<>|;\" (or is empty): the caller-ID check is not run");
  console.print("The caller-ID check is not available right now.\r\n");
}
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
