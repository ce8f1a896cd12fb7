// The page's side of the web edition, run inside the program's module
// before main: it lays out the file system, fetches the magazine, hands the
// page's address to the viewer as its command line, and tells the page what
// happens (progress, notices, the end of the run).
//
// The page (index.html) gives the elements through Module.zantoPage:
// { progress, progressText, notice, hint }, any of them may be missing.
//
// The address of the page says what to do:
//   ?magazine=PATH-OR-URL   the magazine (default "zanto.res" beside the page)
//   ?mode=setup|nocover     the viewer's mode (its command line)
//   ?script=PATH-OR-URL     script mode: input from that file; "shot NAME"
//                           writes into /shots, collected in Module.zantoShots
//                           when the run ends
//
// Files: /zanto is the working folder (zanto.res, history.log) and holds the
// settings in /zanto/config; it is kept in the browser's storage (IndexedDB)
// between visits. /shots and /run live in memory only.

var zantoParams = new URLSearchParams(typeof location != "undefined" ? location.search : "");
var zantoMagazineUrl = zantoParams.get("magazine") || "zanto.res";
var zantoScriptUrl = zantoParams.get("script");
var zantoMode = zantoParams.get("mode") || "";

Module.zantoOutput = [];      // every line the program printed, in order
Module.zantoShots = null;     // name -> Uint8Array, once a script run ended
Module.zantoExitStatus = null;
Module.zantoReloadMode = null;

function zantoPageElement(name) {
  return Module.zantoPage && Module.zantoPage[name] ? Module.zantoPage[name] : null;
}

function zantoSetState(state) {
  if (typeof document != "undefined") document.body.dataset.zanto = state;
}

// A message for the reader, shown on the page above the frame.
Module.zantoNotice = function (text) {
  var box = zantoPageElement("notice");
  if (box) {
    var line = document.createElement("p");
    line.textContent = text;
    box.appendChild(line);
    box.hidden = false;
  }
  Module.zantoOutput.push("notice: " + text);
};

// Saves the working folder into the browser's storage. Writes that come
// while a save runs are saved by one more save after it.
var zantoSaving = false, zantoSaveAgain = false, zantoSaveWaiters = [];
Module.zantoSaveStorage = function (done) {
  if (done) zantoSaveWaiters.push(done);
  if (zantoSaving) { zantoSaveAgain = true; return; }
  zantoSaving = true;
  FS.syncfs(false, function (error) {
    zantoSaving = false;
    if (error) Module.zantoNotice("The settings could not be kept in the browser's storage (" + error + ").");
    if (zantoSaveAgain) { zantoSaveAgain = false; Module.zantoSaveStorage(); return; }
    var waiters = zantoSaveWaiters; zantoSaveWaiters = [];
    waiters.forEach(function (w) { w(); });
  });
};

// One of the reader's own programs was asked for: the page is loaded again
// in its mode once the viewer has ended.
Module.zantoReloadAfterExit = function (mode) { Module.zantoReloadMode = mode; };

// The first frame on the canvas: the time since the page began to load
// (performance.now() counts from there), for the start-up benchmark.
Module.zantoFirstFrameAt = null;
Module.zantoFirstFrame = function () {
  Module.zantoFirstFrameAt = performance.now();
  if (typeof document != "undefined") document.body.dataset.zantoFrame = "shown";
};

Module.print = function (text) { Module.zantoOutput.push(text); console.log(text); };
Module.printErr = function (text) { Module.zantoOutput.push(text); console.warn(text); };

function zantoProgress(loaded, total) {
  var bar = zantoPageElement("progress"), label = zantoPageElement("progressText");
  if (bar) {
    bar.hidden = false;
    if (total > 0) { bar.max = total; bar.value = loaded; } else { bar.removeAttribute("value"); }
  }
  if (label) {
    var kb = Math.round(loaded / 1024);
    label.textContent = "Loading the magazine: " + kb + " KB" + (total > 0 ? " of " + Math.round(total / 1024) + " KB" : "");
  }
}

function zantoProgressDone() {
  var bar = zantoPageElement("progress"), label = zantoPageElement("progressText");
  if (bar) bar.hidden = true;
  if (label) label.textContent = "";
}

// Fetches a file, reporting progress; resolves to a Uint8Array, or rejects
// with a sentence that says what went wrong.
function zantoFetch(url, what, onProgress) {
  return fetch(url, { cache: "no-cache" }).then(function (response) {
    if (!response.ok)
      throw what + " could not be loaded from " + url + ": the server answered " + response.status + " " + response.statusText + ".";
    var total = Number(response.headers.get("Content-Length")) || 0;
    if (!response.body || !onProgress) return response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    var reader = response.body.getReader(), parts = [], loaded = 0;
    function next() {
      return reader.read().then(function (step) {
        if (step.done) {
          var all = new Uint8Array(loaded), at = 0;
          parts.forEach(function (p) { all.set(p, at); at += p.length; });
          return all;
        }
        parts.push(step.value);
        loaded += step.value.length;
        onProgress(loaded, total);
        return next();
      });
    }
    return next();
  }, function (error) {
    throw what + " could not be loaded from " + url + ": there was no answer (" + error.message + ").";
  });
}

// A script's "shot NAME" writes NAME's last part into /shots, where the
// page collects it, rather than into the working folder that the browser
// keeps. The script's bytes stay as they are otherwise.
function zantoShotsToFolder(bytes) {
  var text = "";
  for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  text = text.replace(/^([ \t]*shot[ \t]+)([^\r\n]*)$/gm, function (all, command, name) {
    return command + "/shots/" + name.trim().split("/").pop();
  });
  var out = new Uint8Array(text.length);
  for (var j = 0; j < text.length; j++) out[j] = text.charCodeAt(j);
  return out;
}

// The magazine goes into the working folder, which the browser keeps: the
// same bytes as last time are left as they are, so that they are not saved
// into the browser's storage again.
function zantoWriteMagazine(bytes) {
  var path = "/zanto/zanto.res";
  try {
    var old = FS.readFile(path);
    if (old.length == bytes.length && old.every(function (b, i) { return b == bytes[i]; })) return;
  } catch (e) {}
  FS.writeFile(path, bytes);
}

// A viewer with nothing to do sleeps until input comes (the platform's
// zanto_wait_for_input): any of these events wakes it, in a task of its own
// so that SDL's listeners have queued the event by then.
Module.zantoWake = null;
["keydown", "keyup", "mousedown", "mouseup", "mousemove", "wheel", "touchstart", "touchmove", "touchend",
 "touchcancel", "pointerdown", "pointerup", "contextmenu", "resize", "focus", "blur", "visibilitychange",
 "fullscreenchange"].forEach(function (type) {
  window.addEventListener(type, function () {
    if (Module.zantoWake) setTimeout(function () { if (Module.zantoWake) Module.zantoWake(); }, 0);
  }, true);
});

Module.arguments = [];
if (zantoScriptUrl) Module.arguments.push("--script", "/run/script.txt");
if (zantoMode) Module.arguments.push(zantoMode);

Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  ENV.ZANTO_CONFIG_DIR = "/zanto/config";
  // The page scales the frame itself: the canvas stays at the screen's size.
  ENV.ZANTO_SCALE = "1";
  // The frame is drawn in memory and put on the canvas as it is, so the
  // page shows exactly the desktop's pixels.
  ENV.SDL_RENDER_DRIVER = "software";
  FS.mkdir("/zanto");
  FS.mkdir("/shots");
  FS.mkdir("/run");
  FS.mount(IDBFS, {}, "/zanto");
  FS.chdir("/zanto");
  zantoSetState("loading");

  addRunDependency("zanto-files");
  var storage = new Promise(function (resolve) {
    FS.syncfs(true, function (error) {
      if (error) Module.zantoNotice("The browser's storage could not be read (" + error + "); the settings start afresh.");
      resolve();
    });
  });
  var magazine = zantoFetch(zantoMagazineUrl, "The magazine", zantoProgress);
  var script = zantoScriptUrl ? zantoFetch(zantoScriptUrl, "The script", null) : Promise.resolve(null);
  Promise.all([storage, magazine, script]).then(function (files) {
    zantoProgressDone();
    Module.zantoMagazineSize = files[1].length;
    // Every archive begins with its signature: without it the file is no
    // magazine at all, with it a refusal means a damaged one.
    var signature = "|QRXfs2.0|";
    Module.zantoMagazineSigned = files[1].length >= signature.length &&
      signature.split("").every(function (c, i) { return files[1][i] == c.charCodeAt(0); });
    zantoWriteMagazine(files[1]);
    if (files[2]) FS.writeFile("/run/script.txt", zantoShotsToFolder(files[2]));
    zantoSetState("running");
    removeRunDependency("zanto-files");
  }, function (message) {
    zantoProgressDone();
    Module.zantoNotice(String(message));
    zantoSetState("failed");
  });
});

Module.onExit = function (status) {
  Module.zantoExitStatus = status;
  var shots = {};
  FS.readdir("/shots").forEach(function (name) {
    if (name != "." && name != "..") shots[name] = FS.readFile("/shots/" + name);
  });
  Module.zantoShots = shots;
  // The viewer's own box names only the archive's file; the page knows
  // where it came from.
  var unmounted = Module.zantoOutput.some(function (line) { return line.indexOf("Virtual disk 'zanto.res' not found!") >= 0; });
  if (unmounted)
    Module.zantoNotice("The magazine from " + zantoMagazineUrl + " (" + Module.zantoMagazineSize + " bytes) could not be shown: " +
                       (Module.zantoMagazineSigned
                          ? "it is a magazine archive, but a damaged one (it fails its checksum, or its directory is cut short)."
                          : "it is not a magazine archive (it does not begin with the archive's signature)."));
  Module.zantoSaveStorage(function () {
    if (Module.zantoReloadMode !== null && !zantoScriptUrl) {
      var params = new URLSearchParams(location.search);
      if (Module.zantoReloadMode) params.set("mode", Module.zantoReloadMode); else params.delete("mode");
      location.search = params.toString();
      return;
    }
    zantoSetState("ended");
  });
};
