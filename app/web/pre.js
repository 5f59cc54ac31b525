// Runs in the program's module before it starts (emcc --pre-js).
//
// The store's folder, /store, lives in the page's own storage (IndexedDB): read back before
// the program starts, and copied back after every write the store makes. Where the page has
// no storage (private browsing, node), Module.storeFault says why and the store plays in memory.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/store');
  if (typeof indexedDB == 'undefined' || !indexedDB) {
    Module.storeFault = 'the page has no storage';
    return;
  }
  try {
    FS.mount(IDBFS, {}, '/store');
  } catch (e) {
    Module.storeFault = 'its storage cannot be used: ' + e;
    return;
  }
  addRunDependency('store');
  FS.syncfs(true, function (e) {
    if (e) Module.storeFault = 'its storage cannot be read: ' + e;
    removeRunDependency('store');
  });
});

// Copies the folder out; writes that come while a copy runs are taken by one more copy after it.
var storeCopying = false, storeAgain = false, storeFailureSaid = false;
Module.saveStore = function () {
  if (storeCopying) {
    storeAgain = true;
    return;
  }
  storeCopying = true;
  FS.syncfs(false, function (e) {
    storeCopying = false;
    if (e && !storeFailureSaid) {
      storeFailureSaid = true;
      Module.printErr('store: progress could not be saved in this browser: ' + e);
    }
    if (storeAgain) {
      storeAgain = false;
      Module.saveStore();
    }
  });
};
// True while progress is still being copied out (a page about to close may wait for it).
Module.storeSaving = function () {
  return storeCopying || storeAgain;
};

// Called after each shown frame (app/MainLoop.cpp): the page hides its loading note at the first.
Module.framesShown = 0;
Module.frameShown = function () {
  if (++Module.framesShown == 1) {
    Module.firstFrameAt = performance.now();
    if (Module.onFirstFrame) Module.onFirstFrame();
  }
};
