// Splash page behaviour: shows the start-up stage pushed by the native
// side, an elapsed-time clock, and the error card with its two actions.
// Every text that arrives from the native side is set as textContent,
// never parsed as markup.
(function () {
  "use strict";

  var TICK_MS = 1000;

  // Taken once: a clock that an error stopped and a later status
  // restarts still shows the total time since the page loaded.
  var startedAt = Date.now();
  var clockTimer = null;

  // The number of the newest native state shown. The answer to the page's
  // own request and the pushed scripts travel different ways and may
  // arrive in either order: an older state never replaces a newer one.
  var newestSeq = 0;
  // Every state taken, numbered or not (the page's own "正在重试" is not).
  var statesTaken = 0;

  function byId(id) {
    return document.getElementById(id);
  }

  function asText(value) {
    return value === undefined || value === null ? "" : String(value);
  }

  function setText(id, text) {
    var el = byId(id);
    if (el) {
      el.textContent = text;
    }
  }

  // Whole seconds as m:ss; minutes have no upper limit.
  function formatElapsed(seconds) {
    var minutes = Math.floor(seconds / 60);
    var rest = seconds % 60;
    return minutes + ":" + (rest < 10 ? "0" : "") + rest;
  }

  function tick() {
    var seconds = Math.floor((Date.now() - startedAt) / 1000);
    if (!(seconds > 0)) {
      seconds = 0;
    }
    setText("elapsed", formatElapsed(seconds));
  }

  function startClock() {
    if (clockTimer === null) {
      clockTimer = setInterval(tick, TICK_MS);
    }
  }

  function stopClock() {
    if (clockTimer !== null) {
      clearInterval(clockTimer);
      clockTimer = null;
    }
  }

  // The window shell's command bridge. A missing bridge counts as a
  // failed call, which every caller ignores.
  function invoke(command, args) {
    var shell = window.__SHELL__;
    if (!shell || typeof shell.invoke !== "function") {
      return Promise.reject(new Error("command bridge unavailable"));
    }
    try {
      return Promise.resolve(shell.invoke(command, args));
    } catch (err) {
      return Promise.reject(err);
    }
  }

  function ignore() {}

  // The window draws the spinner over the page when it can: turning here,
  // the ring would make WebKit repaint and hand a whole frame across its
  // processes 60 times a second. The page keeps the spinner's box and look
  // in its stylesheet and tells the window where it is whenever that may
  // have changed; once the window draws it, the page's own ring is hidden
  // and its animation paused. Without the window's help (or if it says no)
  // the page's own ring turns.
  var spinnerSent = null; // the last placement sent, as JSON text
  var placementQueued = false;

  // The colour the page paints behind the spinner's box: the window's
  // square shows it around the ring.
  function backgroundBehind(el) {
    for (var node = el.parentElement; node; node = node.parentElement) {
      var colour = getComputedStyle(node).backgroundColor;
      if (colour && colour !== "transparent" && !/^rgba\(.*,\s*0\)$/.test(colour)) {
        return colour;
      }
    }
    // What WebKit paints under a page that gives itself no background.
    return "rgb(255, 255, 255)";
  }

  function spinnerPlacement() {
    var spinner = document.querySelector(".spinner");
    if (!spinner) {
      return null;
    }
    // The box's layout size; the bounding rectangle would include the
    // rotation the ring was stopped at, but its centre is the box's.
    var size = spinner.offsetWidth;
    var box = spinner.getBoundingClientRect();
    if (!(size > 0 && box.width > 0)) {
      return null;
    }
    var style = getComputedStyle(spinner);
    return {
      x: box.left + box.width / 2 - size / 2,
      y: box.top + box.height / 2 - size / 2,
      size: size,
      ring: parseFloat(style.borderTopWidth),
      track: style.borderRightColor,
      arc: style.borderTopColor,
      under: backgroundBehind(spinner),
      period: parseFloat(style.animationDuration)
    };
  }

  function sendPlacement() {
    placementQueued = false;
    var placement = spinnerPlacement();
    var text = JSON.stringify(placement);
    if (text === spinnerSent) {
      return;
    }
    spinnerSent = text;
    invoke("window.spinner", placement).then(function (drawn) {
      if (drawn === true) {
        document.documentElement.classList.add("window-spinner");
      }
    }, function () {
      document.documentElement.classList.remove("window-spinner");
    });
  }

  // At most once a frame, after the layout that moved it.
  function placeSpinner() {
    if (!placementQueued) {
      placementQueued = true;
      requestAnimationFrame(sendPlacement);
    }
  }

  // The tile bobs 4px up and back every 4.8s, eased in and out. Drawn
  // smoothly it would be repainted sixty times a second, yet on screen it
  // only ever moves by whole device pixels: so it is drawn as those pixel
  // steps, each taken when the ease-in-out curve (cubic-bezier(.42, 0, .58,
  // 1), per half cycle) crosses the half pixel, which is where the smooth
  // motion would have rounded to the next pixel. Each step is set on a
  // timer: a CSS animation, stepped or not, has WebKit update the page every
  // frame. The stylesheet's --tile-bob picks the table (1x, 2x: half-pixel
  // steps at two device pixels per CSS pixel, or none for reduced motion);
  // it is read at each step, so a change of either takes effect within one.
  // [percent of the cycle, offset in CSS px], from tools/bob_keyframes.py.
  var BOB_CYCLE_MS = 4800;
  var BOB_DELAY_MS = 1000;
  var BOB_STEPS = {
    "1x": [[0, 0], [12.302, -1], [21.325, -2], [28.675, -3], [37.698, -4], [62.302, -3], [71.325, -2], [78.675, -1], [87.698, 0]],
    "2x": [[0, 0], [8.781, -0.5], [15.004, -1], [19.387, -1.5], [23.181, -2], [26.819, -2.5], [30.613, -3], [34.996, -3.5], [41.219, -4], [58.781, -3.5], [65.004, -3], [69.387, -2.5], [73.181, -2], [76.819, -1.5], [80.613, -1], [84.996, -0.5], [91.219, 0]]
  };

  function stepAt(step) {
    return step[0] / 100 * BOB_CYCLE_MS;
  }

  var bobWaiting = false; // no step is due: the page is hidden

  function bob(tile, firstAt) {
    // A hidden page (a covered or minimised window) takes no steps; it
    // takes the one due when it shows again.
    if (document.hidden) {
      bobWaiting = true;
      return;
    }
    var elapsed = performance.now() - firstAt;
    var steps = BOB_STEPS[getComputedStyle(tile).getPropertyValue("--tile-bob").trim()];
    if (!steps) {
      tile.style.translate = "";
      setTimeout(bob, BOB_CYCLE_MS, tile, firstAt);
      return;
    }
    var within = ((elapsed % BOB_CYCLE_MS) + BOB_CYCLE_MS) % BOB_CYCLE_MS;
    var current = 0;
    while (current + 1 < steps.length && stepAt(steps[current + 1]) <= within) {
      current += 1;
    }
    tile.style.translate = "0 " + steps[current][1] + "px";
    var nextAt = current + 1 < steps.length ? stepAt(steps[current + 1]) : BOB_CYCLE_MS;
    // Just past the step's time, so that the next call lands on it.
    setTimeout(bob, Math.max(nextAt - within, 0) + 1, tile, firstAt);
  }

  function startBob() {
    var tile = document.querySelector(".app-tile");
    if (!tile) {
      return;
    }
    var firstAt = performance.now() + BOB_DELAY_MS;
    setTimeout(bob, BOB_DELAY_MS, tile, firstAt);
    document.addEventListener("visibilitychange", function () {
      if (!document.hidden && bobWaiting) {
        bobWaiting = false;
        bob(tile, firstAt);
      }
    });
  }

  function showCard(kind) {
    var status = byId("status-view");
    var error = byId("error-view");
    if (status) {
      status.classList.toggle("hidden", kind !== "status");
    }
    if (error) {
      error.classList.toggle("hidden", kind !== "error");
    }
    placeSpinner();
  }

  function apply(state) {
    if (state === undefined || state === null || typeof state !== "object") {
      return;
    }
    if (state.kind === undefined || state.kind === null || state.kind === "") {
      return;
    }
    if (typeof state.seq === "number") {
      if (state.seq < newestSeq) {
        return;
      }
      newestSeq = state.seq;
    }
    statesTaken += 1;
    var kind = String(state.kind);
    var text = asText(state.text);
    var detail = asText(state.detail);

    if (kind === "status") {
      // Empty members keep the current headline or detail line.
      if (text !== "") {
        setText("status-text", text);
      }
      if (detail !== "") {
        setText("status-detail", detail);
      }
      startClock();
    } else if (kind === "error") {
      // A card after the start-up names what went wrong; the start-up's own keeps the page's headline.
      var title = asText(state.title);
      setText("error-title", title !== "" ? title : defaultErrorTitle);
      setText("error-text", text);
      setText("error-log", detail !== "" ? detail : "—");
    }

    if (kind !== "status") {
      stopClock();
    }
    showCard(kind);
  }

  function onClick(event) {
    var target = event.target;
    if (!target || typeof target.closest !== "function") {
      return;
    }
    var actionable = target.closest("[data-action]");
    if (!actionable) {
      return;
    }
    var action = actionable.getAttribute("data-action");
    if (action === "retry") {
      apply({ kind: "status", text: "正在重试", detail: "正在重新启动本地引擎…" });
      invoke("retry").then(ignore, ignore);
    } else if (action === "logs") {
      invoke("open_logs").then(ignore, ignore);
    }
  }

  setText("elapsed", "0:00");
  startClock();
  startBob();

  // The start-up's own headline, as the markup has it.
  var defaultErrorTitle = byId("error-title") ? byId("error-title").textContent : "";

  window.krSplash = { apply: apply };
  // What the program pushes: a state in wire form, as text.
  document.addEventListener("kestrum-splash-state", function (event) {
    if (typeof event.detail !== "string") {
      return;
    }
    var state;
    try {
      state = JSON.parse(event.detail);
    } catch (e) {
      return;
    }
    apply(state);
  });

  document.addEventListener("click", onClick);

  window.addEventListener("resize", placeSpinner);
  window.addEventListener("scroll", placeSpinner, { passive: true });
  if (typeof ResizeObserver === "function") {
    // The card is centred on the stage: either one's size moves the spinner.
    var sizes = new ResizeObserver(placeSpinner);
    [document.querySelector(".stage"), byId("status-view")].forEach(function (el) {
      if (el) {
        sizes.observe(el);
      }
    });
  }
  // A class or style that changes anywhere may move the spinner or change
  // the colour behind it.
  if (typeof MutationObserver === "function") {
    new MutationObserver(placeSpinner).observe(document.documentElement, {
      attributes: true,
      attributeFilter: ["class", "style"],
      subtree: true
    });
  }
  // Kept, so the list and its listener live as long as the page: the
  // stylesheet gives the spinner another period under reduced motion.
  var reducedMotion = window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  if (reducedMotion) {
    reducedMotion.addEventListener("change", placeSpinner);
  }
  placeSpinner();

  // The answer is the program's state when it answered. Unnumbered, no
  // state had been pushed yet: any state taken since the request is newer.
  var takenBeforeAsking = statesTaken;
  invoke("splash_state").then(function (state) {
    var numbered = Boolean(state) && typeof state.seq === "number";
    if (numbered || statesTaken === takenBeforeAsking) {
      apply(state);
    }
  }).then(ignore, ignore);
})();
