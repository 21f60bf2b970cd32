// Synchronet's script module ploven-sbbs.js, run under Node with stand-ins for the objects
// Synchronet gives a module (client, client.socket, console, system, user, bbs, File), on a
// board tree made by make-nodes.sh: bbs.exec starts the real ploven-sbbs.sh without a shell, as
// Synchronet's native mode does. A call through the front end is verified and its minutes go to
// the minute bank; a telnet caller who forges the front end's terminal type and a location of
// his typed phone, or puts shell words or line breaks in it, is not verified and runs nothing,
// and no caller text reaches the command line.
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

// The 31-line DOOR.SYS of a native program (LF lines), data phone 555-123-4567, 20 minutes,
// followed by the 21 blank lines that Synchronet writes after the 31 lines of that type.
function dropFile() {
  const lines = ["COM1:", "38400", "8", "1", "38400", "Y", "Y", "Y", "Y", "JANE CALLER",
    "SPRINGFIELD, IL", "555-123-4567", "555-123-4567", "SECRET", "10", "12", "12/01/26",
    "1200", "20", "GR", "24", "N", "", "0", "00/00/00", "7", "Z", "0", "0", "0", "100"];
  return lines.join("\n") + "\n" + "\n".repeat(21);
}

// The modes of bbs.exec as exec/load/sbbsdefs.js defines them: EX_STDIO is EX_STDIN | EX_STDOUT.
const SBBSDEFS = { EX_STDOUT: 1 << 1, EX_STDIN: 1 << 3, EX_STDIO: (1 << 3) | (1 << 1),
  EX_NATIVE: 1 << 14 };

// One call: a fresh board, the connection as the socket gives it, the module run to its end.
function call(connection) {
  const top = fs.mkdtempSync(path.join(os.tmpdir(), "ploven-sbbs-"));
  const nodeDir = path.join(top, "sbbs/node1") + "/";
  fs.mkdirSync(nodeDir, { recursive: true });
  fs.writeFileSync(nodeDir + "DOOR.SYS", dropFile());
  const user = spawnSync("id", ["-un"]).stdout.toString().trim();
  const made = spawnSync("sh", [path.join(boards, "make-nodes.sh"), "-u", user, "1",
    path.join(top, "ploven"), path.join(top, "sbbs/node{N}") + "/", path.join(top, "bbs")]);
  if (made.status !== 0) throw new Error("make-nodes.sh: " + made.stderr);

  const executed = [];
  const modes = [];
  const loaded = [];
  const sandbox = {
    argv: [wrapper],
    // Synchronet's load() runs a library in the module's scope: sbbsdefs.js defines the modes.
    load: (name) => {
      loaded.push(name);
      if (name === "sbbsdefs.js") Object.assign(sandbox, SBBSDEFS);
    },
    log: () => {},
    system: { node_dir: nodeDir },
    client: {
      protocol: connection.protocol || "Telnet",
      ip_address: connection.location,
      socket: { remote_ip_address: connection.peer, local_port: connection.port },
    },
    console: { terminal: connection.terminal || "sexpots" },
    user: { security: { minutes: 5 } },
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
      exec: (commandLine, mode) => {
        executed.push(commandLine);
        modes.push(mode);
        const run = spawnSync(commandLine, [], {
          cwd: top,
          env: {
            PATH: "/usr/bin:/bin", SBBSNNUM: "1", SBBSNODE: nodeDir,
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
  const result = { executed, modes, loaded, minutes: sandbox.user.security.minutes, batch, log,
    hacked, left: fs.readdirSync(nodeDir).sort().join(" ") };
  fs.rmSync(top, { recursive: true, force: true });
  return result;
}

const verified = call({ peer: "127.0.0.1", port: 2323, location: "5551234567" });
check("front end: the wrapper is the whole command line", verified.executed.length === 1 &&
  verified.executed[0] === wrapper, verified.executed);
check("front end: the wrapper runs as a native program on standard input and output",
  verified.modes.length === 1 && verified.modes[0] === (SBBSDEFS.EX_STDIO | SBBSDEFS.EX_NATIVE),
  verified.modes + "; loaded " + verified.loaded);
check("front end: verified, 30 minutes to the bank", verified.minutes === 35,
  verified.minutes + "; " + verified.log);
check("front end: the caller line has no number after the call",
  /^REM CID \S+ 60 \S+ 1 \r\n/.test(verified.batch), JSON.stringify(verified.batch));
check("front end: the module's files are gone", verified.left === "DOOR.SYS", verified.left);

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
  check("telnet caller, " + c.name + ": only the wrapper on the command line",
    run.executed.length === 1 && run.executed[0] === wrapper, run.executed);
  check("telnet caller, " + c.name + ": the caller line has no number",
    /^REM CID \S+ 60 \S+ 1 \r\n/.test(run.batch), JSON.stringify(run.batch));
}
const ssh = call({ protocol: "SSH", peer: "127.0.0.1", port: 2323, location: "5551234567" });
check("SSH from the front end's address: not verified", ssh.minutes === 5, ssh.minutes);

process.exit(failures === 0 ? 0 : 1);
