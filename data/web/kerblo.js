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
    lineHeight: 1,
    letterSpacing: 0,
    minimumContrastRatio: 1,
    scrollback: 0,
    cursorBlink: true,
    theme: theme,
  });
  window.kerbloTerminal = term;

  const blockLayer = document.getElementById('blocks');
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
    requestAnimationFrame(drawLayers);
  }

  function cellForeground(cell) {
    if (cell.isInverse()) return cellBackgroundOf(cell);
    return cellForegroundOf(cell);
  }
  function cellForegroundOf(cell) {
    if (cell.isFgPalette()) {
      let index = cell.getFgColor() & 15;
      if (cell.isBold() && index < 8) index += 8;  // bold is the bright colour, as on a PC
      return PALETTE[index];
    }
    if (cell.isFgRGB()) return '#' + cell.getFgColor().toString(16).padStart(6, '0');
    return theme.foreground;
  }
  function cellBackgroundOf(cell) {
    if (cell.isBgPalette()) return PALETTE[cell.getBgColor() & 15];
    if (cell.isBgRGB()) return '#' + cell.getBgColor().toString(16).padStart(6, '0');
    return theme.background;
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

  // The block elements (U+2580 to U+259F) as the parts of a cell they fill, in
  // eighths of its width and height: [left, top, right, bottom] each. The font's
  // own glyphs of them do not quite meet, which shows faint lines across a card;
  // drawn here on whole device pixels, neighbouring cells share their edges.
  const BLOCKS = new Map([
    [0x2580, [[0, 0, 8, 4]]],
    [0x2581, [[0, 7, 8, 8]]], [0x2582, [[0, 6, 8, 8]]], [0x2583, [[0, 5, 8, 8]]],
    [0x2584, [[0, 4, 8, 8]]], [0x2585, [[0, 3, 8, 8]]], [0x2586, [[0, 2, 8, 8]]],
    [0x2587, [[0, 1, 8, 8]]], [0x2588, [[0, 0, 8, 8]]],
    [0x2589, [[0, 0, 7, 8]]], [0x258a, [[0, 0, 6, 8]]], [0x258b, [[0, 0, 5, 8]]],
    [0x258c, [[0, 0, 4, 8]]], [0x258d, [[0, 0, 3, 8]]], [0x258e, [[0, 0, 2, 8]]],
    [0x258f, [[0, 0, 1, 8]]], [0x2590, [[4, 0, 8, 8]]],
    [0x2594, [[0, 0, 8, 1]]], [0x2595, [[7, 0, 8, 8]]],
    [0x2596, [[0, 4, 4, 8]]], [0x2597, [[4, 4, 8, 8]]], [0x2598, [[0, 0, 4, 4]]],
    [0x2599, [[0, 0, 4, 8], [4, 4, 8, 8]]], [0x259a, [[0, 0, 4, 4], [4, 4, 8, 8]]],
    [0x259b, [[0, 0, 8, 4], [0, 4, 4, 8]]], [0x259c, [[0, 0, 8, 4], [4, 4, 8, 8]]],
    [0x259d, [[4, 0, 8, 4]]], [0x259e, [[4, 0, 8, 4], [0, 4, 4, 8]]],
    [0x259f, [[4, 0, 8, 4], [0, 4, 8, 8]]],
  ]);
  // The shades (light, medium, dark): the share of the cell's pixels in the
  // foreground colour, set in a pattern that runs on across cells.
  const SHADES = new Map([[0x2591, 0.25], [0x2592, 0.5], [0x2593, 0.75]]);
  const shadePatterns = new Map();
  function shadePattern(context, share, foreground, background) {
    const key = share + foreground + background;
    let pattern = shadePatterns.get(key);
    if (pattern) return pattern;
    // A 4 x 4 ordered dither: the pixels whose threshold lies below the share.
    const THRESHOLDS = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
    const tile = document.createElement('canvas');
    tile.width = 4;
    tile.height = 4;
    const tileContext = tile.getContext('2d');
    tileContext.fillStyle = background;
    tileContext.fillRect(0, 0, 4, 4);
    tileContext.fillStyle = foreground;
    THRESHOLDS.forEach((threshold, i) => {
      if (threshold < share * 16) tileContext.fillRect(i % 4, Math.floor(i / 4), 1, 1);
    });
    pattern = context.createPattern(tile, 'repeat');
    shadePatterns.set(key, pattern);
    return pattern;
  }

  function drawBlocks() {
    const cell = cellSize();
    const ratio = window.devicePixelRatio || 1;
    const width = Math.round(cell.width * COLS * ratio);
    const height = Math.round(cell.height * ROWS * ratio);
    if (blockLayer.width !== width || blockLayer.height !== height) {
      blockLayer.width = width;
      blockLayer.height = height;
      blockLayer.style.width = (cell.width * COLS) + 'px';
      blockLayer.style.height = (cell.height * ROWS) + 'px';
    }
    const context = blockLayer.getContext('2d');
    context.clearRect(0, 0, width, height);
    // Every cell edge on a whole device pixel, the same one for both cells it divides.
    const across = (x) => Math.round(x * cell.width * ratio);
    const down = (y) => Math.round(y * cell.height * ratio);
    const buffer = term.buffer.active;
    const probe = buffer.getNullCell();
    for (let y = 0; y < ROWS; y++) {
      const line = buffer.getLine(buffer.viewportY + y);
      if (!line) continue;
      for (let x = 0; x < COLS; x++) {
        const c = line.getCell(x, probe);
        if (!c) continue;
        const code = c.getCode();
        const parts = BLOCKS.get(code);
        const share = SHADES.get(code);
        if (!parts && share === undefined) continue;
        const foreground = cellForeground(c);
        const background = cellBackground(c);
        const left = across(x);
        const top = down(y);
        const right = across(x + 1);
        const bottom = down(y + 1);
        if (share !== undefined) {
          context.fillStyle = shadePattern(context, share, foreground, background);
          context.fillRect(left, top, right - left, bottom - top);
          continue;
        }
        context.fillStyle = background;
        context.fillRect(left, top, right - left, bottom - top);
        context.fillStyle = foreground;
        for (const [x0, y0, x1, y1] of parts) {
          const partLeft = across(x + x0 / 8);
          const partTop = down(y + y0 / 8);
          context.fillRect(partLeft, partTop, across(x + x1 / 8) - partLeft,
                           down(y + y1 / 8) - partTop);
        }
      }
    }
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
  function drawLayers() {
    drawBlocks();
    drawBlink();
  }
  function queueBlink() {
    if (!blinkQueued) {
      blinkQueued = true;
      requestAnimationFrame(drawLayers);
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
