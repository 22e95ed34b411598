// The browser's end of a VARN line: an xterm.js screen on a WebSocket to
// websockify, bytes in binary frames both ways (websockify refuses text
// frames), the door's bytes being UTF-8 (the door runs with --charset=utf8).
"use strict";

// The PC's sixteen text colours, so the game looks as it does on a console.
const PC_COLOURS = {
  background: "#000000", foreground: "#aaaaaa", cursor: "#aaaaaa",
  black: "#000000", red: "#aa0000", green: "#00aa00", yellow: "#aa5500",
  blue: "#0000aa", magenta: "#aa00aa", cyan: "#00aaaa", white: "#aaaaaa",
  brightBlack: "#555555", brightRed: "#ff5555", brightGreen: "#55ff55", brightYellow: "#ffff55",
  brightBlue: "#5555ff", brightMagenta: "#ff55ff", brightCyan: "#55ffff", brightWhite: "#ffffff",
};
const FONT = "VarnTerminal";

// What a page's test and its notice read: the screen and how the line ended.
window.varnLine = { state: "connecting", closeCode: null, closeReason: "", terminal: null, socket: null,
  frameAt: null };

function varnScreenText() {
  const term = window.varnLine.terminal;
  if (!term) return "";
  const buffer = term.buffer.active;
  const rows = [];
  for (let y = 0; y < term.rows; y++) {
    const line = buffer.getLine(buffer.viewportY + y);
    rows.push(line ? line.translateToString(true) : "");
  }
  return rows.join("\n");
}
window.varnScreenText = varnScreenText;

function showNotice(text) {
  const notice = document.getElementById("notice");
  notice.textContent = text;
  notice.classList.add("shown");
}

// options: rows, token (websockify's target), keys(data) -> bytes to send or
// null, mayType() -> bool, ended(code) -> notice text for a clean end.
async function openLine(options) {
  try {
    await document.fonts.load(`16px ${FONT}`);
  } catch (e) {
    // The browser's own monospace face is used.
  }
  const term = new Terminal({
    cols: 80, rows: options.rows, scrollback: 0, fontFamily: `${FONT}, monospace`, fontSize: 16,
    theme: PC_COLOURS, cursorBlink: true, customGlyphs: true, drawBoldTextInBrightColors: true,
    allowTransparency: false, convertEol: false,
  });
  window.varnLine.terminal = term;
  term.open(document.getElementById("screen"));
  term.focus();
  document.getElementById("screen").addEventListener("click", () => term.focus());

  const scheme = location.protocol === "https:" ? "wss:" : "ws:";
  const base = location.pathname.replace(/[^/]*$/, "");
  const url = `${scheme}//${location.host}${base}websockify?token=${encodeURIComponent(options.token)}`;
  const socket = new WebSocket(url, ["binary"]);
  socket.binaryType = "arraybuffer";
  window.varnLine.socket = socket;
  const encoder = new TextEncoder();
  socket.onopen = () => { window.varnLine.state = "open"; };
  let received = 0;
  socket.onmessage = (event) => {
    if (!(event.data instanceof ArrayBuffer)) return;
    received += event.data.byteLength;
    if (window.varnLine.frameAt === null) window.varnLine.frameAt = performance.now();  // for bench/web.mjs
    term.write(new Uint8Array(event.data));
  };
  socket.onclose = (event) => {
    // websockify takes the connection before it looks at the token, so a line
    // it turns away opens and closes before a byte came.
    const wasOpen = window.varnLine.state === "open" && received > 0;
    window.varnLine.state = "closed";
    window.varnLine.closeCode = event.code;
    window.varnLine.closeReason = event.reason;
    term.options.cursorBlink = false;
    term.options.disableStdin = true;
    if (wasOpen && event.code === 1000) {
      showNotice(options.ended());
    } else if (wasOpen) {
      showNotice(`The connection was lost (code ${event.code}). Reload the page to connect again.`);
    } else {
      showNotice("The server could not be reached, or it turned this page away. Reload the page to try again.");
    }
  };
  term.onData((data) => {
    if (socket.readyState !== WebSocket.OPEN || !options.mayType()) return;
    const bytes = options.keys(data);
    if (bytes && bytes.length) socket.send(encoder.encode(bytes));
  });
  window.addEventListener("beforeunload", () => socket.close(1000));
  return { term, socket };
}
window.openLine = openLine;
