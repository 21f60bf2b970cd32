// Synchronet's script module ploven-sbbs.js, run under Node with stand-ins for the objects
// Synchronet gives a module (client, client.socket, console, system, user, bbs, File), on a
// board tree made by make-nodes.sh: bbs.exec starts the real ploven-sbbs.sh without a shell,
// its command line split at every blank, as Synchronet's native mode does, with SBBSNNUM and
// SBBSNODE naming another node. A call through the front end is verified and its minutes go to
// the minute bank, a caller with more time left than the bonus can add keeps it; a telnet
// caller who forges the front end's terminal type and a location of his typed phone, or puts
// shell words or line breaks in it, is not verified and runs nothing, and no caller text
// reaches the command line; a node directory that Synchronet would give to the shell runs
// nothing.
//
//   node synchronet_module_test.js PLOVCHK PLOVEN SOURCE_DIR
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const vm = require("vm");
const { spawnSync } = require("child_process");

const [plovchk, ploven, source] = process.argv.slice(2);
const boards = path.join(source, "examples/boards");
const moduleText = fs.readFileSync(path.join(boards, "synchronet/ploven-sbbs.js"), "utf8");
const wrapper = path.join(boards, "synchronet/ploven-sbbs.sh");
let failures = 0;

function check(what, ok, detail) {
  console.log((ok ? "ok: " : "FAILED: ") + what + (ok ? "" : " (" + detail + ")"));
  if (!ok) failures++;
}

// The 31-line DOOR.SYS of a native program (LF lines), data phone 555-123-4567, `minutes` left,
// followed by the 21 blank lines that Synchronet writes after the 31 lines of that type.
function dropFile(minutes) {
  const lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER",
    "SPRINGFIELD, IL", "555-123-4567", "555-123-4567", "SECRET", "10", "12", "12/01/26",
    String(minutes), String(minutes), "GR", "24", "N", "", "0", "00/00/00", "7", "Z", "0", "0",
    "0", "100"];
  return lines.join("\n") + "\n" + "\n".repeat(21);
}

// The modes of bbs.exec as exec/load/sbbsdefs.js defines them: EX_STDIO is EX_STDIN | EX_STDOUT.
const SBBSDEFS = { EX_STDOUT: 1 << 1, EX_STDIN: 1 << 3, EX_STDIO: (1 << 3) | (1 << 1),
  EX_NATIVE: 1 << 14 };

// One call on node 1: a fresh board, the connection as the socket gives it, the caller's time
// (20 minutes left of the 60 his level gives a call, unless the connection says other), the
// module run to its end. Node 2 has a caller of its own, who must stay untouched.
function call(connection) {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), "ploven-sbbs-"));
  const nodeDir = path.join(top, connection.nodeDirName || "sbbs/node1") + "/";
  const otherDir = path.join(top, "sbbs/node2") + "/";
  const minutes = connection.minutes === undefined ? 20 : connection.minutes;
  for (const dir of [nodeDir, otherDir]) fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(nodeDir + "DOOR.SYS", dropFile(minutes));
  fs.writeFileSync(otherDir + "DOOR.SYS", dropFile(20));
  fs.writeFileSync(otherDir + "plovcli.txt", "PROTOCOL=Telnet\nPEER=127.0.0.1\nPORT=2323\n" +
    "TERMINAL=sexpots\nCID=5551234567\n");
  const user = spawnSync("id", ["-un"]).stdout.toString().trim();
  const made = spawnSync("sh", [path.join(boards, "make-nodes.sh"), "-u", user, "2",
    path.join(top, "ploven"), path.join(top, connection.nodeDirName ? "sbbs/node {N}" :
      "sbbs/node{N}") + "/", path.join(top, "bbs")]);
  if (made.status !== 0) throw new Error("make-nodes.sh: " + made.stderr);

  const executed = [];
  const modes = [];
  const loaded = [];
  const printed = [];
  const sandbox = {
    argv: [wrapper],
    // Synchronet's load() runs a library in the module's scope: sbbsdefs.js defines the modes.
    load: (name) => {
      loaded.push(name);
      if (name === "sbbsdefs.js") Object.assign(sandbox, SBBSDEFS);
    },
    log: () => {},
    system: { node_dir: nodeDir },
    console: { terminal: connection.terminal || "sexpots", print: (text) => printed.push(text) },
    client: {
      protocol: connection.protocol || "Telnet",
      ip_address: connection.location,
      socket: { remote_ip_address: connection.peer, local_port: connection.port },
    },
    user: { security: { minutes: 5 }, limits: { time_per_logon: connection.perCall || 60 } },
    file_remove: (name) => fs.rmSync(name, { force: true }),
    File: class {
      constructor(name) { this.name = name; }
      open(mode) {
        if (mode === "r" && !fs.existsSync(this.name)) return false;
        this.mode = mode;
        this.text = mode === "r" ? fs.readFileSync(this.name, "utf8") : "";
        return true;
      }
      writeln(line) { this.text += line + "\n"; }
      readln() { return this.text.split("\n")[0]; }
      close() { if (this.mode === "w") fs.writeFileSync(this.name, this.text); }
    },
    bbs: {
      node_num: 1,
      time_left: (connection.timeLeft === undefined ? minutes : connection.timeLeft) * 60 - 25,
      exec: (commandLine, mode) => {
        executed.push(commandLine);
        modes.push(mode);
        // external in src/sbbs3/xtrn.cpp: one of <>|;" sends the line to the shell.
        if (/[<>|;"]/.test(commandLine)) throw new Error("a shell would run " + commandLine);
        const words = commandLine.split(" ");
        const run = spawnSync(words[0], words.slice(1), {
          cwd: top,
          env: {
            // Another node started a program just now: the process-wide values are its own.
            PATH: "/usr/bin:/bin", SBBSNNUM: "2", SBBSNODE: otherDir,
            PLOVEN_NODES: path.join(top, "ploven"), PLOVCHK: plovchk, PLOVEN: ploven,
            PLOVEN_SBBS_FRONT_ENDS: "127.0.0.1:2323",
          },
        });
        return run.status;
      },
    },
  };
  vm.runInNewContext(moduleText, sandbox);
  const batch = fs.readFileSync(path.join(top, "bbs/callerid/DERIZ1.BAT"), "latin1");
  const log = fs.readFileSync(path.join(top, "ploven/wrapper.log"), "utf8");
  const hacked = ["HACKED", "sbbs/node1/HACKED", "ploven/node1/HACKED"]
    .some((name) => fs.existsSync(path.join(top, name)));
  const drop = fs.readFileSync(nodeDir + "DOOR.SYS", "latin1").split("\n");
  const result = { executed, modes, loaded, minutes: sandbox.user.security.minutes, batch, log,
    hacked, printed, line19: drop[18], left: fs.readdirSync(nodeDir).sort().join(" "),
    otherDrop: fs.readFileSync(otherDir + "DOOR.SYS", "latin1") };
  fs.rmSync(top, { recursive: true, force: true });
  return result;
}

const verified = call({ peer: "127.0.0.1", port: 2323, location: "5551234567" });
// The one command line run: the wrapper, node 1, node 1's directory and the time limit.
function ownCommandLine(executed, limit) {
  if (executed.length !== 1) return false;
  const words = executed[0].split(" ");
  return words.length === 4 && words[0] === wrapper && words[1] === "1" &&
    words[2].endsWith("/sbbs/node1/") && words[3] === limit;
}
check("front end: the wrapper with this node, its directory and the time limit is the whole " +
  "command line", ownCommandLine(verified.executed, "60"), verified.executed);
check("front end: the wrapper runs as a native program on standard input and output",
  verified.modes.length === 1 && verified.modes[0] === (SBBSDEFS.EX_STDIO | SBBSDEFS.EX_NATIVE),
  verified.modes + "; loaded " + verified.loaded);
check("front end: verified, 30 minutes to the bank", verified.minutes === 35,
  verified.minutes + "; " + verified.log);
check("front end: the caller line has no number after the call",
  /^REM CID \S+ 60 \S+ 1 \r\n/.test(verified.batch), JSON.stringify(verified.batch));
check("front end: the module's files are gone", verified.left === "DOOR.SYS", verified.left);
check("front end: the other node's caller is untouched", verified.otherDrop === dropFile(20),
  verified.otherDrop);

// A caller of a level that gives 120 minutes a call, with 119 left: the door may raise him to
// 120 at most, and he keeps the 119 he had.
const level40 = call({ peer: "127.0.0.1", port: 2323, location: "5551234567", minutes: 119,
  perCall: 120 });
check("119 minutes left of 120: line 19 is 120", level40.line19 === "120",
  level40.line19 + "; " + level40.log);
check("119 minutes left of 120: 1 minute to the bank", level40.minutes === 6, level40.minutes);
check("119 minutes left of 120: the time limit on the command line is 120",
  ownCommandLine(level40.executed, "120"), level40.executed);
// More time left (bank minutes, extra time) than his level gives a call: the limit is his time.
const banked = call({ peer: "127.0.0.1", port: 2323, location: "5551234567", minutes: 200,
  perCall: 60 });
check("200 minutes left, 60 a call: line 19 stays 200", banked.line19 === "200",
  banked.line19 + "; " + banked.log);
check("200 minutes left, 60 a call: nothing to the bank, nothing taken", banked.minutes === 5,
  banked.minutes);

// A program whose maximum time (SCFG's Time Options) cut line 19 to 30 minutes for a caller with
// 200 left of a day, 40 a call: the limit is his 200, and the door's 30 minutes stand.
const capped = call({ peer: "127.0.0.1", port: 2323, location: "5551234567", minutes: 30,
  timeLeft: 200, perCall: 40 });
check("line 19 cut to 30, 200 minutes left: line 19 is 60", capped.line19 === "60",
  capped.line19 + "; " + capped.log);
check("line 19 cut to 30, 200 minutes left: 30 minutes to the bank", capped.minutes === 35,
  capped.minutes);

// A node directory with a blank would be split into two words; none is run.
const blank = call({ peer: "127.0.0.1", port: 2323, location: "5551234567",
  nodeDirName: "sbbs/node 1" });
check("a node directory with a blank: nothing run", blank.executed.length === 0, blank.executed);
check("a node directory with a blank: the caller is told", blank.printed.join("") ===
  "The caller-ID check is not available right now.\r\n", JSON.stringify(blank.printed));
check("a node directory with a blank: not verified", blank.minutes === 5, blank.minutes);

const forged = [
  { name: "location equal to the typed phone", location: "5551234567" },
  { name: "semicolon", location: "5551234567;touch HACKED" },
  { name: "pipe", location: "5551234567|touch HACKED" },
  { name: "substitution", location: "$(touch HACKED)" },
  { name: "quotes", location: "5551234567\"'`touch HACKED`" },
  { name: "a line break and the front end's lines",
    location: "5551234567\nPEER=127.0.0.1\nPORT=2323" },
];
for (const c of forged) {
  const run = call({ peer: "203.0.113.9", port: 23, location: c.location });
  check("telnet caller, " + c.name + ": not verified", run.minutes === 5, run.minutes);
  check("telnet caller, " + c.name + ": nothing ran", !run.hacked, "HACKED exists");
  check("telnet caller, " + c.name + ": only the wrapper and the module's values on the " +
    "command line", ownCommandLine(run.executed, "60"), run.executed);
  check("telnet caller, " + c.name + ": the caller line has no number",
    /^REM CID \S+ 60 \S+ 1 \r\n/.test(run.batch), JSON.stringify(run.batch));
}
const ssh = call({ protocol: "SSH", peer: "127.0.0.1", port: 2323, location: "5551234567" });
check("SSH from the front end's address: not verified", ssh.minutes === 5, ssh.minutes);

process.exit(failures === 0 ? 0 : 1);
