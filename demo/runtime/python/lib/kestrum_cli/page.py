"""Pages of the demo workbench."""

import html

from kestrum_cli import __version__

_WORKBENCH = """<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Kestrum 工作台</title>
<style>
:root {
  --ink: #121315; --text-2: #4a4d53; --muted: #6b6e74; --wash: #f2f1ed;
  --line: rgba(18, 19, 21, .09); --border: rgba(18, 19, 21, .14);
  --accent: #d9452b; --accent-wash: #fbece8; --page: #f7f7f5;
  --sans: -apple-system, BlinkMacSystemFont, "PingFang SC", "Hiragino Sans GB",
    "Noto Sans SC", "Microsoft YaHei", sans-serif;
}
* { box-sizing: border-box; }
html, body { margin: 0; height: 100%; }
body {
  display: grid; grid-template-rows: 56px 1fr; grid-template-columns: 264px 1fr;
  color: var(--ink); background: var(--page); font: 430 14px/1.6 var(--sans);
  -webkit-font-smoothing: antialiased;
}
header {
  grid-column: 1 / -1; display: flex; align-items: center; gap: 12px;
  padding: 0 20px; background: #fff; border-bottom: 1px solid var(--line);
}
.mark { width: 22px; height: 22px; border-radius: 6px; background: var(--accent);
  box-shadow: inset 0 -6px 0 rgba(0, 0, 0, .12); }
.brand { font-weight: 640; font-size: 15px; letter-spacing: -0.005em; }
.crumb { color: var(--muted); }
.status { margin-left: auto; display: flex; align-items: center; gap: 8px;
  color: var(--muted); font-size: 12.5px; }
.dot { width: 8px; height: 8px; border-radius: 50%; background: #2f9e5b; }
.mono { font-family: ui-monospace, SFMono-Regular, Menlo, Consolas, monospace;
  font-variant-numeric: tabular-nums; }
aside {
  display: flex; flex-direction: column; gap: 18px; padding: 18px 14px;
  background: #fbfbfa; border-right: 1px solid var(--line); min-height: 0;
}
.btn {
  height: 38px; padding: 0 16px; border-radius: 10px; border: 1px solid var(--border);
  background: #fff; color: var(--ink); font: inherit; font-weight: 580; font-size: 13.5px;
  cursor: pointer;
}
.btn:hover { background: var(--wash); }
.btn.primary { background: var(--ink); border-color: var(--ink); color: #fff; }
.btn.primary:hover { background: #2a2c30; }
#new-chat { width: 100%; display: flex; align-items: center; justify-content: center; gap: 8px; }
h2 { margin: 0 0 6px; font-size: 12px; font-weight: 580; color: var(--muted); letter-spacing: .02em; }
ul { list-style: none; margin: 0; padding: 0; }
#chat-list li {
  padding: 7px 10px; border-radius: 8px; cursor: pointer; white-space: nowrap;
  overflow: hidden; text-overflow: ellipsis;
}
#chat-list li:hover { background: var(--wash); }
#chat-list li.active { background: #fff; box-shadow: 0 0 0 1px var(--line); font-weight: 580; }
.links { margin-top: auto; }
.links a { display: block; padding: 4px 10px; color: var(--text-2); text-decoration: none; font-size: 13px; }
.links a:hover { color: var(--accent); }
main { display: flex; flex-direction: column; min-height: 0; }
#messages { flex: 1; overflow: auto; padding: 32px 40px; display: flex; flex-direction: column; gap: 14px; }
.empty {
  margin: auto; width: min(560px, 100%); padding: 26px 28px; background: #fff; border-radius: 16px;
  box-shadow: 0 0 0 1px rgba(18,19,21,.06), 0 1px 2px rgba(18,19,21,.05), 0 18px 40px -16px rgba(18,19,21,.18);
}
.empty h1 { margin: 0; font-size: 18px; font-weight: 640; }
.empty p { margin: 8px 0 0; color: var(--text-2); }
.chips { display: flex; flex-wrap: wrap; gap: 8px; margin-top: 16px; }
.chip { padding: 5px 12px; border-radius: 999px; background: var(--accent-wash); color: #a3321d;
  border: 0; font: inherit; font-size: 12.5px; cursor: pointer; }
.msg { max-width: 640px; padding: 10px 14px; border-radius: 12px; white-space: pre-wrap; }
.msg.user { align-self: flex-end; background: var(--ink); color: #fff; }
.msg.engine { align-self: flex-start; background: #fff; box-shadow: 0 0 0 1px var(--line); }
form { display: flex; gap: 10px; padding: 14px 40px 22px; border-top: 1px solid var(--line); background: #fff; }
textarea {
  flex: 1; resize: none; height: 44px; padding: 10px 12px; border-radius: 10px;
  border: 1px solid var(--border); font: inherit; color: var(--ink);
}
textarea:focus { outline: 2px solid var(--accent-wash); border-color: var(--accent); }
form .btn { height: 44px; }
</style>
</head>
<body>
<header>
  <span class="mark" aria-hidden="true"></span>
  <span class="brand">Kestrum</span>
  <span class="crumb">/ 工作台</span>
  <span class="status"><span class="dot" aria-hidden="true"></span>本地引擎（演示）<span class="mono">127.0.0.1:@PORT@</span></span>
</header>
<aside>
  <button id="new-chat" class="btn primary" type="button"><span aria-hidden="true">＋</span>新建对话</button>
  <section>
    <h2>最近对话</h2>
    <ul id="chat-list">
      <li class="active">支架的壁厚检查</li>
      <li>齿轮箱外壳草图</li>
      <li>M6 螺栓孔阵列</li>
    </ul>
  </section>
  <section class="links">
    <h2>帮助</h2>
    <a href="https://example.com/">Kestrum 网站</a>
    <a href="mailto:support@example.com">联系支持</a>
    <a href="https://example.org/docs" target="_blank" rel="noopener">在浏览器中打开文档</a>
  </section>
</aside>
<main>
  <div id="messages">
    <div class="empty" id="empty">
      <h1>开始一次新的设计对话</h1>
      <p>描述你想做的零件，助手会在本机生成 CAD 模型。这是演示引擎：它只复述你的话，不做真正的计算。</p>
      <div class="chips">
        <button class="chip" type="button">做一个 40 × 20 × 10 的盒子</button>
        <button class="chip" type="button">给底板加四个 M4 孔</button>
        <button class="chip" type="button">检查最小壁厚</button>
      </div>
    </div>
  </div>
  <form id="composer">
    <textarea id="prompt" placeholder="描述你的零件，按 Enter 发送" aria-label="消息"></textarea>
    <button class="btn primary" type="submit">发送</button>
  </form>
</main>
<script>
(function () {
  "use strict";
  var messages = document.getElementById("messages");
  var empty = document.getElementById("empty");
  var list = document.getElementById("chat-list");
  var prompt = document.getElementById("prompt");
  var count = 0;

  function bubble(kind, text) {
    if (empty.parentNode) { empty.parentNode.removeChild(empty); }
    var el = document.createElement("div");
    el.className = "msg " + kind;
    el.textContent = text;
    messages.appendChild(el);
    messages.scrollTop = messages.scrollHeight;
  }

  function send(text) {
    text = text.trim();
    if (!text) { return; }
    bubble("user", text);
    setTimeout(function () {
      bubble("engine", "（演示引擎）收到：" + text + "\\n真正的引擎会在这里给出模型和说明。");
    }, 300);
  }

  document.getElementById("new-chat").addEventListener("click", function () {
    count += 1;
    var items = list.querySelectorAll("li");
    for (var i = 0; i < items.length; i++) { items[i].classList.remove("active"); }
    var li = document.createElement("li");
    li.className = "active";
    li.textContent = "新对话 " + count;
    list.insertBefore(li, list.firstChild);
    while (messages.firstChild) { messages.removeChild(messages.firstChild); }
    messages.appendChild(empty);
    prompt.focus();
  });

  document.getElementById("composer").addEventListener("submit", function (event) {
    event.preventDefault();
    send(prompt.value);
    prompt.value = "";
  });

  prompt.addEventListener("keydown", function (event) {
    if (event.key === "Enter" && !event.shiftKey && !event.isComposing) {
      event.preventDefault();
      send(prompt.value);
      prompt.value = "";
    }
  });

  var chips = document.querySelectorAll(".chip");
  for (var i = 0; i < chips.length; i++) {
    chips[i].addEventListener("click", function (event) { send(event.currentTarget.textContent); });
  }
})();
</script>
</body>
</html>
"""

_NOT_FOUND = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="UTF-8"><title>未找到</title></head>
<body style="font: 14px/1.6 sans-serif; color: #121315; background: #f7f7f5; padding: 48px;">
<p>这个地址没有内容。<a href="/">回到工作台</a></p>
<p style="color: #6b6e74; font-size: 12px;">Kestrum 演示引擎 @VERSION@</p>
</body></html>
"""


def workbench_html(port):
    return _WORKBENCH.replace("@PORT@", str(int(port))).encode("utf-8")


def not_found_html():
    return _NOT_FOUND.replace("@VERSION@", html.escape(__version__)).encode("utf-8")
