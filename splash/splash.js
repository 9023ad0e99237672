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

  // The start-up's own headline, as the markup has it.
  var defaultErrorTitle = byId("error-title") ? byId("error-title").textContent : "";

  window.krSplash = { apply: apply };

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
  // Kept, so the list and its listener live as long as the page: the
  // stylesheet gives the spinner another period under reduced motion.
  var reducedMotion = window.matchMedia ? window.matchMedia("(prefers-reduced-motion: reduce)") : null;
  if (reducedMotion) {
    reducedMotion.addEventListener("change", placeSpinner);
  }
  placeSpinner();

  invoke("splash_state").then(apply).then(ignore, ignore);
})();
