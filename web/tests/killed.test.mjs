// A test run that is ended from outside leaves nothing running and no temporary folder behind, however it
// ends: killed outright, stopped as `timeout` stops it (SIGTERM) or as Ctrl+C does (SIGINT), or its test
// runner killed outright (node's runner has each test file in a process of its own). Every process of the
// run is found by a mark in its environment, which the browsers' own helpers inherit too (Chromium's crash
// handler leaves the process tree).
import assert from "node:assert/strict";
import {spawn} from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import {test} from "node:test";
import {fileURLToPath} from "node:url";

import {missing} from "./engines.mjs";
import {canTether, removeLeftovers, temporaryFolder} from "./tether.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The processes whose environment holds `mark`, as {pid, name}.
function marked(mark) {
  const found = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const environment = fs.readFileSync(`/proc/${entry}/environ`, "latin1").split("\0");
      if (!environment.includes(mark)) continue;
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "latin1");
      if (/\) Z /.test(stat)) continue;  // ended, not yet reaped by its parent
      found.push({pid: Number(entry), name: fs.readFileSync(`/proc/${entry}/comm`, "latin1").trim()});
    } catch {
      // gone meanwhile, or not ours to read
    }
  }
  return found;
}

async function waitUntil(fn, ms, what) {
  const until = Date.now() + ms;
  while (!fn()) {
    if (Date.now() > until) throw new Error("timed out waiting for " + what);
    await sleep(200);
  }
}

const engines = ["webkit", "gecko"].filter((e) => !missing(e));
const expected = ["Xvfb", "WebKitWebDriver", "MiniBrowser"].filter(() => engines.includes("webkit"));

const cases = [
  {name: "the test process killed outright", signal: "SIGKILL", runner: false},
  {name: "the test process stopped as timeout stops it", signal: "SIGTERM", runner: false},
  {name: "the test process interrupted as Ctrl+C does", signal: "SIGINT", runner: false},
  {name: "the test runner killed outright", signal: "SIGKILL", runner: true},
];

for (const {name, signal, runner} of cases) {
  test(`${name} (${signal}) leaves no browser, X server or temporary folder`,
       {skip: canTether ? false : "no setpriv (util-linux)", timeout: 240000}, async () => {
    const work = temporaryFolder("hq-killed-");
    const ready = path.join(work, "ready.json");
    const mark = `HQ_KILLED_RUN=${process.pid}-${signal}-${runner}`;
    const script = path.join(here, "killed-run.mjs");
    const env = {...process.env, HQ_READY_FILE: ready, [mark.split("=")[0]]: mark.split("=")[1]};
    delete env.NODE_TEST_CONTEXT;  // this file's own runner's, not the child's
    const child = spawn(process.execPath, runner ? ["--test", script] : [script],
                        {stdio: ["ignore", "ignore", "pipe"], env});
    let errors = "";
    child.stderr.on("data", (chunk) => { errors += chunk; });
    const exited = new Promise((resolve) => child.once("exit", resolve));
    try {
      await waitUntil(() => fs.existsSync(ready) || child.exitCode !== null, 180000, "the run to start");
      assert.ok(fs.existsSync(ready), "the run stopped before it started everything: " + errors);
      const {folders} = JSON.parse(fs.readFileSync(ready, "utf8"));
      const running = marked(mark);
      const names = new Set(running.map((p) => p.name));
      for (const program of ["chromium", ...expected, ...(engines.includes("gecko") ? ["firefox-esr"] : [])]) {
        assert.ok([...names].some((n) => n.startsWith(program.slice(0, 15))),
                  `${program} is not among the run's processes: ${[...names].join(", ")}`);
      }
      assert.ok(folders.length > 0);

      child.kill(signal);
      await exited;
      // What the run started goes with it (the kernel's parent-death signal, or the test process noticing
      // that its runner has gone): wait for it, boundedly.
      try {
        await waitUntil(() => marked(mark).length === 0, 60000, "the run's processes to end");
      } catch (e) {
        assert.fail(`left running: ${JSON.stringify(marked(mark))}`);
      }
      // A process killed outright cannot remove its folders: the next test process does.
      if (signal === "SIGKILL" && !runner) removeLeftovers();
      const left = folders.filter((f) => fs.existsSync(f));
      assert.deepEqual(left, [], "temporary folders left behind");
    } finally {
      child.kill("SIGKILL");
      for (const {pid} of marked(mark)) process.kill(pid, "SIGKILL");
      fs.rmSync(work, {recursive: true, force: true});
    }
  });
}
