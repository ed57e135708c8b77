// How the page loads its images: in the page's decoding worker, and without it (a browser without workers, a
// worker that dies on its first image) on the page itself, with every image of the tutorial in either way.
import assert from "node:assert/strict";
import {after, before, test} from "node:test";

import {openGame, probe, startBrowser, waitFor} from "./browser.mjs";

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session?.close(); });

const cases = [
  {name: "the page's worker", worker: true},
  {name: "no workers at all", worker: false, plant: () => { globalThis.Worker = undefined; }},
  {
    name: "a worker that dies on its first image", worker: false, plant: () => {
      const Real = globalThis.Worker;
      globalThis.Worker = class extends Real {
        constructor() {
          super(URL.createObjectURL(new Blob(
            ["onmessage = (e) => { if (!e.data.wasm) throw new Error('planted failure'); };"],
            {type: "text/javascript"})));
        }
      };
    },
  },
];

for (const c of cases) {
  test(`the tutorial's images load with ${c.name}`, async () => {
    const lines = [];
    const page = await openGame(session, "", {
      prepare: async (p) => {
        p.on("console", (m) => lines.push(m.text()));
        if (c.plant) await p.evaluateOnNewDocument(c.plant);
      },
    });
    await waitFor(page, () => {
      const state = JSON.parse(hqGame.UTF8ToString(hqGame._hq_web_probe()));
      return state.guide && state.next;
    }, 60000);
    assert.equal((await probe(page)).scene, "game");
    assert.deepEqual(lines.filter((l) => /TextureCache: cannot load/.test(l)), []);
    const decoder = await page.evaluate(() => ({failed: hqGame.hqImageDecoder.failed,
                                                answered: hqGame.hqImageDecoder.answered}));
    if (c.worker) {
      assert.equal(decoder.failed, false);
      assert.ok(decoder.answered >= 4, `the worker decoded ${decoder.answered} images`);
    } else {
      assert.equal(decoder.failed, true);
    }
    await page.close();
  });
}
