// Every program the page's tests and tools start (browsers, X servers, WebDriver servers, the desktop game)
// dies with the node process that started it, however that process ends: a test that fails, a `timeout`,
// Ctrl+C, a runner killed outright.
//
// - Each is started through `setpriv --pdeathsig KILL`, so the kernel kills it when its parent goes, even
//   by SIGKILL. A program that starts the browser itself (WebKitWebDriver starts MiniBrowser) is given a
//   tethered copy of the browser's path (`tetheredProgram`), so that the browser goes with the driver.
// - A process of node's test runner whose runner has gone (its parent changed) ends itself, taking its
//   programs with it.
// - SIGINT, SIGTERM and SIGHUP end the process (not only puppeteer's browser), and on the way out it
//   removes the temporary folders it made (`temporaryFolder`); those of a process killed outright are
//   removed by the next one that loads this module.
import {execFileSync} from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";

function which(name) {
  try {
    return execFileSync("which", [name], {encoding: "utf8", stdio: ["ignore", "pipe", "ignore"]}).trim();
  } catch {
    return null;
  }
}

// util-linux's setpriv (essential on Debian): without it, programs are started as they are.
const setpriv = process.platform === "linux" ? which("setpriv") : null;
export const canTether = Boolean(setpriv);

// [file, args] that run `file args` so that it is killed when this process ends.
export function tethered(file, args = []) {
  return setpriv ? [setpriv, ["--pdeathsig", "KILL", "--", file, ...args]] : [file, args];
}

// A program file in `dir` that runs `file` with its arguments, tethered to whoever starts it: for a program
// named by path to something that starts it (puppeteer's executablePath, a WebDriver's browser binary).
export function tetheredProgram(dir, file) {
  if (!setpriv) return file;
  const script = path.join(dir, "tethered-" + path.basename(file));
  const quote = (s) => "'" + s.replace(/'/g, "'\\''") + "'";
  fs.writeFileSync(script, `#!/bin/sh\nexec ${quote(setpriv)} --pdeathsig KILL -- ${quote(file)} "$@"\n`, {mode: 0o755});
  return script;
}

const folders = new Set();
// A new folder under the system's temporary folder, removed when this process ends (if it still exists). Its
// name carries this process's id, so that one left by a process killed outright is removed by the next
// (`removeLeftovers`).
export function temporaryFolder(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `${prefix}p${process.pid}-`));
  folders.add(dir);
  return dir;
}
export const temporaryFolders = () => [...folders];

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch (e) {
    return e.code === "EPERM";
  }
}

// Removes the temporary folders of processes that ended without removing them (killed outright), and only
// those: a folder of a process still running is left alone.
export function removeLeftovers() {
  let names = [];
  try {
    names = fs.readdirSync(os.tmpdir());
  } catch {
    return;
  }
  for (const name of names) {
    const owner = /^hq-[a-z-]+-p(\d+)-[A-Za-z0-9]{6}$/.exec(name);
    if (owner && Number(owner[1]) !== process.pid && !alive(Number(owner[1]))) {
      fs.rmSync(path.join(os.tmpdir(), name), {recursive: true, force: true});
    }
  }
}
export function removeFolder(dir) {
  folders.delete(dir);
  fs.rmSync(dir, {recursive: true, force: true});
}

// This process's descendants (process ids), from /proc.
function descendants() {
  const children = new Map();
  let entries = [];
  try {
    entries = fs.readdirSync("/proc");
  } catch {
    return [];
  }
  for (const entry of entries) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "latin1");
      const [state, ppid] = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (state === "Z") continue;
      if (!children.has(Number(ppid))) children.set(Number(ppid), []);
      children.get(Number(ppid)).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  for (let i = 0, queue = [process.pid]; i < queue.length; i++) {
    for (const child of children.get(queue[i]) || []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "latin1");
    return stat.slice(stat.lastIndexOf(")") + 2, stat.lastIndexOf(")") + 3) !== "Z";
  } catch {
    return false;
  }
}

// On the way out: what this process started is ended first (the kernel would, a moment later), so that none
// of it writes into a folder while it is removed; then the folders go.
function endAll() {
  const started = descendants();
  for (const pid of started) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // gone already
    }
  }
  const pause = new Int32Array(new SharedArrayBuffer(4));
  for (let tries = 0; tries < 200 && started.some(running); tries++) Atomics.wait(pause, 0, 0, 10);
  for (const dir of folders) {
    try {
      fs.rmSync(dir, {recursive: true, force: true});
    } catch {
      // not ours to remove any more
    }
  }
}

let installed = false;
function install() {
  if (installed) return;
  installed = true;
  removeLeftovers();
  process.on("exit", endAll);
  const numbers = {SIGHUP: 1, SIGINT: 2, SIGTERM: 15};
  for (const [signal, number] of Object.entries(numbers)) process.on(signal, () => process.exit(128 + number));
  // Under node's test runner each test file runs in a process of its own, whose parent is the runner.
  const parent = process.ppid;
  if (process.env.NODE_TEST_CONTEXT && parent > 1) {
    setInterval(() => {
      if (process.ppid !== parent) {
        console.error("the test runner has gone: ending this test process and what it started");
        process.exit(1);
      }
    }, 500).unref();
  }
}
install();
