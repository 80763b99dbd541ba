// The web player's page: an 80 x 25 terminal in the PC's colours and font,
// joined to the game's WebSocket, whose binary messages carry the player's
// keys (UTF-8) one way and the door's screen (UTF-8 and ANSI) the other.
(function () {
  'use strict';

  const COLS = 80;
  const ROWS = 25;
  // The sixteen colours as a PC's VGA shows them, in ANSI order.
  const PALETTE = [
    '#000000', '#aa0000', '#00aa00', '#aa5500', '#0000aa', '#aa00aa', '#00aaaa', '#aaaaaa',
    '#555555', '#ff5555', '#55ff55', '#ffff55', '#5555ff', '#ff55ff', '#55ffff', '#ffffff',
  ];
  const NAMES = [
    'black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
    'brightBlack', 'brightRed', 'brightGreen', 'brightYellow', 'brightBlue', 'brightMagenta',
    'brightCyan', 'brightWhite',
  ];
  const theme = { background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa',
                  cursorAccent: '#000000', selectionBackground: '#5555ff80' };
  NAMES.forEach((name, i) => { theme[name] = PALETTE[i]; });

  const term = new Terminal({
    cols: COLS,
    rows: ROWS,
    fontFamily: '"Kerblo Mono", monospace',
    fontSize: 16,
    fontWeight: 'normal',
    fontWeightBold: 'normal',  // a PC's bright colours are colours, not heavier strokes
    drawBoldTextInBrightColors: true,
    customGlyphs: true,        // box-drawing and block characters fill their cells exactly
    lineHeight: 1,
    letterSpacing: 0,
    minimumContrastRatio: 1,
    scrollback: 0,
    cursorBlink: true,
    theme: theme,
  });
  window.kerbloTerminal = term;

  const blinkLayer = document.getElementById('blink');
  const ended = document.getElementById('ended');
  const again = document.getElementById('again');
  const encoder = new TextEncoder();
  let socket = null;

  function cellSize() {
    const screen = term.element.querySelector('.xterm-screen');
    const box = screen.getBoundingClientRect();
    return { width: box.width / COLS, height: box.height / ROWS };
  }

  // The largest font at which 80 x 25 cells fit the window (the page scrolls
  // rather than show fewer cells on a very small one). The cell's width is a
  // whole number of pixels, so that runs of block characters meet without a
  // seam of blended pixels between them.
  function fit() {
    const cell = cellSize();
    if (!cell.width || !cell.height) return;
    const size = term.options.fontSize;
    const widthPerPoint = cell.width / size;
    const heightPerPoint = cell.height / size;
    let width = Math.floor(Math.min(window.innerWidth / COLS,
                                    window.innerHeight / ROWS * widthPerPoint / heightPerPoint));
    width = Math.max(4, width);
    const wanted = width / widthPerPoint;
    if (Math.abs(wanted - size) > 0.001) term.options.fontSize = wanted;
    requestAnimationFrame(drawBlink);
  }

  function cellBackground(cell) {
    if (cell.isInverse()) {
      if (cell.isFgPalette()) return PALETTE[cell.getFgColor() & 15];
      if (cell.isFgRGB()) return '#' + cell.getFgColor().toString(16).padStart(6, '0');
      return theme.foreground;
    }
    if (cell.isBgPalette()) return PALETTE[cell.getBgColor() & 15];
    if (cell.isBgRGB()) return '#' + cell.getBgColor().toString(16).padStart(6, '0');
    return theme.background;
  }

  // xterm.js keeps SGR 5 but does not blink it: blinking text gets a cover of
  // its own background that shows every other half second.
  let blinkQueued = false;
  function drawBlink() {
    blinkQueued = false;
    const cell = cellSize();
    const buffer = term.buffer.active;
    const covers = [];
    const probe = buffer.getNullCell();
    for (let y = 0; y < ROWS; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      let start = -1;
      let colour = '';
      for (let x = 0; x <= COLS; x++) {
        const c = x < COLS ? line.getCell(x, probe) : undefined;
        const blinking = c !== undefined && c.isBlink() !== 0;
        const bg = blinking ? cellBackground(c) : '';
        if (start >= 0 && (!blinking || bg !== colour)) {
          covers.push({ x: start, y: y, width: x - start, colour: colour });
          start = -1;
        }
        if (blinking && start < 0) {
          start = x;
          colour = bg;
        }
      }
    }
    blinkLayer.replaceChildren(...covers.map((cover) => {
      const div = document.createElement('div');
      div.style.left = (cover.x * cell.width) + 'px';
      div.style.top = (cover.y * cell.height) + 'px';
      div.style.width = (cover.width * cell.width) + 'px';
      div.style.height = cell.height + 'px';
      div.style.background = cover.colour;
      return div;
    }));
  }
  function queueBlink() {
    if (!blinkQueued) {
      blinkQueued = true;
      requestAnimationFrame(drawBlink);
    }
  }

  function connect() {
    ended.hidden = true;
    term.reset();
    const url = new URL('play', window.location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    url.hash = '';
    url.search = '';
    const ws = new WebSocket(url.href);
    ws.binaryType = 'arraybuffer';
    ws.onmessage = (event) => {
      if (event.data instanceof ArrayBuffer) term.write(new Uint8Array(event.data));
    };
    ws.onclose = () => {
      if (socket !== ws) return;
      socket = null;
      ended.hidden = false;
      again.focus();
    };
    socket = ws;
    window.kerbloSocket = ws;
    term.focus();
  }

  term.onData((data) => {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(encoder.encode(data));
  });
  term.onRender(queueBlink);
  again.addEventListener('click', connect);
  window.addEventListener('resize', fit);

  document.fonts.load('16px "Kerblo Mono"').finally(() => {
    term.open(document.getElementById('terminal'));
    fit();
    connect();
  });
})();
