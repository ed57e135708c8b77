// For killed.test.mjs: starts what the page's tests start (Chromium with a page on the game; for each other
// engine installed, an X server and the engine with a page on the game), says so in the file named by
// $HQ_READY_FILE (its process id and temporary folders), and waits to be killed.
import fs from "node:fs";

import {startBrowser} from "./browser.mjs";
import {missing, startEngine} from "./engines.mjs";
import {temporaryFolders} from "./tether.mjs";

const chromium = await startBrowser();
const page = await chromium.browser.newPage();
await page.goto(chromium.origin + "index.html?no-offline");
for (const engine of ["webkit", "gecko"]) {
  if (missing(engine)) continue;
  const session = await startEngine(engine);
  await session.openGame("", {wait: false});
}
fs.writeFileSync(process.env.HQ_READY_FILE, JSON.stringify({pid: process.pid, folders: temporaryFolders()}));
setInterval(() => {}, 60000);
