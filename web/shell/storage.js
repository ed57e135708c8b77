// Runs inside the module before main (linked with --pre-js). Mounts the player's data directory (/data) on
// IndexedDB and reads it in before the game starts; writes the package files the loading page fetched into
// /package; offers the page a way to add the files that arrive later, and to write /data out again.
//
// Writing out is one IndexedDB transaction for every changed file, so a reload, a closed tab or a crash finds
// the old or the new contents of each file, never a mix. A browser that refuses (private browsing, a full
// quota) is reported to the player through Module.hqNotice and the game goes on, keeping the data in memory.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  // What the player must know about their saved progress stays on the page until it stops being true.
  const notice = (text) => (Module.hqStorageNotice ? Module.hqStorageNotice(text) : console.warn(text));
  const writeFile = (path, bytes) => {
    const slash = path.lastIndexOf("/");
    if (slash > 0) FS.mkdirTree(path.slice(0, slash));
    FS.writeFile(path, bytes);
  };
  // (No destructuring here: emscripten's JavaScript optimiser of this version mangles it.)
  if (Module.hqPackage) {
    Module.hqPackage.forEach(function (bytes, path) { writeFile("/package/" + path, bytes); });
    Module.hqPackage.clear();
  }
  // The game remembers which package files it looked for and did not find: a file that arrives is news.
  Module.hqAddFile = (path, bytes) => {
    writeFile("/package/" + path, bytes);
    if (Module._hq_web_package_changed) Module._hq_web_package_changed();
  };

  FS.mkdir("/data");
  const storage = {persistent: false, busy: false, again: false, refused: false, skipped: 0};
  Module.hqStorage = storage;

  // What /data holds: each file's bytes (null for a folder) by path.
  const snapshot = function () {
    const files = new Map();
    const walk = function (path) {
      FS.readdir(path).forEach(function (name) {
        if (name === "." || name === "..") return;
        const child = path + "/" + name;
        const mode = FS.stat(child).mode;
        if (FS.isDir(mode)) {
          files.set(child, null);
          walk(child);
        } else if (FS.isFile(mode)) {
          files.set(child, FS.readFile(child));
        }
      });
    };
    walk("/data");
    return files;
  };
  const sameFiles = function (a, b) {
    if (!a || !b || a.size !== b.size) return false;
    let same = true;
    a.forEach(function (bytes, path) {
      const other = b.get(path);
      if (!same || other === undefined || (bytes === null) !== (other === null)) {
        same = false;
      } else if (bytes && (bytes.length !== other.length || bytes.some((v, i) => v !== other[i]))) {
        same = false;
      }
    });
    return same;
  };
  // What the store holds (as far as this page knows): a write that would change nothing is not made. That
  // matters where the page is going away: WebKit keeps a page it freezes in its back-forward cache with
  // its unfinished transactions, and every later page of this site then waits on the database until the
  // frozen one is dropped; the game writes each change as it is made, so the writes asked for as the page
  // is hidden or closed are nearly always of nothing.
  let stored = null;

  storage.persist = function () {
    if (!storage.persistent) return;
    if (storage.busy) {
      storage.again = true;
      return;
    }
    const files = snapshot();
    if (sameFiles(files, stored)) {
      ++storage.skipped;
      return;
    }
    storage.busy = true;
    const written = function (error) {
      storage.busy = false;
      if (!error) stored = files;
      if (error) {
        storage.refused = true;
        notice("This browser refused to save your progress (" + describe(error) + "). " +
               "It is kept until this page closes.");
      } else if (storage.refused) {
        storage.refused = false;
        notice(null);
        if (Module.hqNotice) Module.hqNotice("Your progress is saved again.");
      }
      if (Module.hqStorageWritten) Module.hqStorageWritten(error);
      if (storage.again) {
        storage.again = false;
        storage.persist();
      }
    };
    try {
      FS.syncfs(false, written);
    } catch (e) {
      written(e);  // a browser that refuses at once rather than through the request
    }
  };
  const describe = (error) => (error && (error.name || error.message || error.errno)) || "storage refused";
  let usable = typeof indexedDB !== "undefined";
  if (usable) {
    try {
      FS.mount(IDBFS, {}, "/data");
    } catch (e) {
      usable = false;
    }
  }
  if (!usable) {
    notice("This browser keeps no saved data here (private browsing?): your progress lasts until the page closes.");
    return;
  }
  addRunDependency("hq-storage");
  // A store that does not answer (WebKit holding the database for a frozen earlier page of this site) would
  // keep the page at its loading screen for ever: past kReadWaitMs the game starts without the saved data,
  // tells the player, and never writes over what the store holds.
  const kReadWaitMs = 10000;
  let answered = false;
  const waiting = setTimeout(function () {
    answered = true;
    notice("Your saved progress cannot be read now (the browser's storage does not answer). " +
           "Close this tab and open the game again to get it back; nothing played now is saved.");
    removeRunDependency("hq-storage");
  }, kReadWaitMs);
  FS.syncfs(true, function (error) {
    if (answered) return;
    answered = true;
    clearTimeout(waiting);
    if (error) {
      notice("Your saved progress cannot be read in this browser (" + describe(error) + "): " +
             "it lasts until the page closes.");
    } else {
      storage.persistent = true;
      stored = snapshot();
    }
    removeRunDependency("hq-storage");
  });
});
