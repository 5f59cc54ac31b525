// The browser build in Debian's headless Chromium, driven with a phone's touch screen: the start
// screen against its golden frame, a touch drag that aims and a lift that fires through the
// tutorial, the bot winning level 1 and a touch on NEXT loading level 2, the progress kept over
// a reload, a page without storage playing on in memory, and the same program under node
// printing the native program's outcome line.
//
//   node tests/web/run.js              all of them (scripts/test --web runs this)
//   node tests/web/run.js --measure    also the figures: first frame, frames per second
//   VELLICOR_UPDATE_GOLDEN=1 node tests/web/run.js   rewrites the web golden frames
//   VELLICOR_WEB_TESTS=touchPlay node tests/web/run.js   only the tests named
//
// Serves build/web/site on 127.0.0.1 only, on a free port, for the length of the run.
'use strict';

const childProcess = require('child_process');
const fs = require('fs');
const http = require('http');
const path = require('path');
const zlib = require('zlib');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '../..');
const site = path.join(root, 'build/web/site');
const goldenDir = path.join(__dirname, 'golden');
const nativeApp = path.join(root, 'build/release/app/vellicor');
const width = 540, height = 960;
const measure = process.argv.includes('--measure');

// ---- a static server for the site ----

const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
               '.data': 'application/octet-stream'};
function serve() {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(site, name === '/' ? 'index.html' : name);
    if (!file.startsWith(site + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- PNG pixels (8-bit RGB or RGBA, as Chromium writes them) ----

function decodePng(buffer) {
  let pos = 8, w = 0, h = 0, channels = 0;
  const idat = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos), type = buffer.toString('ascii', pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      w = data.readUInt32BE(0);
      h = data.readUInt32BE(4);
      if (data[8] !== 8 || data[12] !== 0) throw new Error('only 8-bit, non-interlaced PNGs');
      channels = {2: 3, 6: 4}[data[9]];
      if (!channels) throw new Error('only RGB or RGBA PNGs');
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * channels, out = Buffer.alloc(w * h * 3);
  let prev = Buffer.alloc(stride);
  for (let y = 0; y < h; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? line[i - channels] : 0, b = prev[i], c = i >= channels ? prev[i - channels] : 0;
      let p = 0;
      if (filter === 1) p = a;
      else if (filter === 2) p = b;
      else if (filter === 3) p = (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[i] = (line[i] + p) & 255;
    }
    for (let x = 0; x < w; ++x)
      for (let k = 0; k < 3; ++k) out[(y * w + x) * 3 + k] = line[x * channels + k];
    prev = line;
  }
  return {width: w, height: h, rgb: out};
}

// ---- the page ----

class Game {
  static async open(browser, query = '', {storage = true} = {}) {
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    const game = new Game(context, page);
    await page.setViewport({width, height, hasTouch: true, isMobile: true, deviceScaleFactor: 1});
    if (!storage) await page.evaluateOnNewDocument(() => Object.defineProperty(window, 'indexedDB', {value: undefined}));
    page.on('console', (m) => game.log.push(m.text()));
    page.on('pageerror', (e) => game.log.push('page error: ' + e.message));
    game.loadStart = Date.now();
    await page.goto(`${Game.origin}/${query}`);
    await game.frames(2);
    return game;
  }
  constructor(context, page) {
    this.context = context;
    this.page = page;
    this.log = [];
  }
  async close() {
    await this.context.close();
  }
  async until(predicate, what, timeout = 30000) {
    try {
      await this.page.waitForFunction(predicate, {timeout, polling: 100});
    } catch (e) {
      throw new Error(`waited ${timeout / 1000} s for ${what}; status "${await this.status()}"; last log:\n  ` +
                      this.log.slice(-8).join('\n  '));
    }
  }
  // Waits for `n` more frames shown, at least.
  async frames(n, timeout = 60000) {
    const seen = await this.page.evaluate(() => (window.Module && Module.framesShown) || 0);
    await this.until(`window.Module && Module.framesShown >= ${seen + n}`, `${n} frames`, timeout);
  }
  status() {
    return this.page.evaluate(() => (window.Module && Module.status) || '').then((s) => s.trim());
  }
  async pixels() {
    const png = await this.page.screenshot({type: 'png'});
    return Object.assign(decodePng(Buffer.from(png)), {png});
  }
  // Several touch moves in small steps, as a finger drags.
  async drag(from, to, steps = 8) {
    const t = this.page.touchscreen;
    for (let i = 1; i <= steps; ++i) {
      await t.touchMove(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
      await this.frames(1);
    }
  }
  said(text) {
    return this.log.some((line) => line.includes(text));
  }
}

// Mean brightness of the 3D view above the interface's lower part: the tutorial dims it.
function brightness(p) {
  let sum = 0, n = 0;
  for (let y = Math.floor(p.height * 0.2); y < p.height * 0.55; y += 2)
    for (let x = 0; x < p.width; x += 2) {
      const i = (y * p.width + x) * 3;
      sum += p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2];
      ++n;
    }
  return sum / (3 * n);
}

// The crosshair's red centre: the middle of the strongly red pixels near the screen's middle.
function crosshair(p) {
  let sx = 0, sy = 0, n = 0;
  for (let y = Math.floor(p.height * 0.2); y < p.height * 0.85; ++y)
    for (let x = Math.floor(p.width * 0.3); x < p.width * 0.7; ++x) {
      const i = (y * p.width + x) * 3;
      if (p.rgb[i] > 90 && p.rgb[i] > 2.5 * p.rgb[i + 1] && p.rgb[i] > 2.5 * p.rgb[i + 2]) {
        sx += x;
        sy += y;
        ++n;
      }
    }
  return n ? {x: sx / n, y: sy / n, n} : null;
}

// The middle of the green button in the lower half on the screen's middle column (NEXT): the
// first green run as tall as a button, so a green piece of the win's confetti is not taken.
function greenButton(p) {
  const x = Math.floor(p.width / 2);
  const tall = Math.floor(p.height * 0.02);
  let first = -1, last = -1;
  for (let y = Math.floor(p.height * 0.5); y <= p.height; ++y) {
    const i = (y * p.width + x) * 3;
    const green = y < p.height && p.rgb[i + 1] > 120 && p.rgb[i] < 110 && p.rgb[i + 2] < 110;
    if (green && first < 0) first = y;
    if (green) last = y;
    else if (first >= 0 && y - last > 4) {
      if (last - first >= tall) return [x, (first + last) / 2];
      first = last = -1;
    }
  }
  return null;
}

// Share of pixels whose largest channel difference passes `threshold`, and where they lie.
function difference(a, b, threshold = 48) {
  if (a.width !== b.width || a.height !== b.height) return {share: 1, box: 'sizes differ'};
  let n = 0, x0 = a.width, y0 = a.height, x1 = -1, y1 = -1;
  for (let i = 0, px = 0; i < a.rgb.length; i += 3, ++px) {
    const d = Math.max(Math.abs(a.rgb[i] - b.rgb[i]), Math.abs(a.rgb[i + 1] - b.rgb[i + 1]),
                       Math.abs(a.rgb[i + 2] - b.rgb[i + 2]));
    if (d > threshold) {
      ++n;
      const x = px % a.width, y = Math.floor(px / a.width);
      x0 = Math.min(x0, x), y0 = Math.min(y0, y), x1 = Math.max(x1, x), y1 = Math.max(y1, y);
    }
  }
  return {share: n / (a.width * a.height), box: n ? `x ${x0}-${x1}, y ${y0}-${y1}` : 'none'};
}

function check(condition, message, shot) {
  if (condition) return;
  if (shot) {
    const file = path.join(root, 'build/web', message.replace(/[^a-z0-9]+/gi, '_').slice(0, 60) + '.png');
    fs.writeFileSync(file, shot.png);
    message += `; the frame is ${path.relative(root, file)}`;
  }
  throw new Error(message);
}

// ---- the tests ----

const figures = {};

// The start screen, against the web golden frame. SwiftShader's pixels differ a little from
// llvmpipe's, and the tutorial's hand moves: a few percent of the pixels may differ.
async function startScreen(browser) {
  const game = await Game.open(browser);
  figures.firstFrameMs = await game.page.evaluate(() => Module.firstFrameAt);
  await game.frames(60);
  const shot = await game.pixels();
  await game.close();
  const file = path.join(goldenDir, 'start_screen.png');
  if (process.env.VELLICOR_UPDATE_GOLDEN) {
    fs.mkdirSync(goldenDir, {recursive: true});
    fs.writeFileSync(file, shot.png);
    console.log(`  wrote ${path.relative(root, file)}; look at it before committing`);
    return;
  }
  check(fs.existsSync(file), `${path.relative(root, file)} is missing (VELLICOR_UPDATE_GOLDEN=1 writes it)`);
  const d = difference(decodePng(fs.readFileSync(file)), shot);
  if (d.share > 0.04) {
    const drawn = path.join(root, 'build/web/start_screen.drawn.png');
    fs.writeFileSync(drawn, shot.png);
    throw new Error(`${(d.share * 100).toFixed(1)}% of the pixels differ from ${path.relative(root, file)} ` +
                    `(${d.box}); the frame drawn is ${path.relative(root, drawn)}`);
  }
}

// Level 1 by touch: the first press clears the drag hint, dragging up moves the crosshair up,
// the held finger rides to the release hint, lifting it there fires and goes on, and so does the
// next lift after the reload.
async function touchPlay(browser) {
  const game = await Game.open(browser);
  await game.frames(40);
  // The hint's hand sweeps across the crosshair now and then.
  let start = await game.pixels(), aim0 = crosshair(start);
  for (let tries = 0; !aim0 && tries < 20; ++tries) {
    await game.frames(3);
    start = await game.pixels();
    aim0 = crosshair(start);
  }
  check(aim0, 'no crosshair on the start screen', start);
  const t = game.page.touchscreen;
  // On the road, clear of the controls below.
  await t.touchStart(width / 2, height * 0.47);
  await game.drag([width / 2, height * 0.47], [width / 2, height * 0.27]);
  await game.frames(5);
  const held = await game.pixels();
  const aim1 = crosshair(held);
  check(aim1 && aim0.y - aim1.y > 20,
        `dragging up did not move the crosshair up (from y ${aim0.y.toFixed(0)} to ${aim1 && aim1.y.toFixed(0)})`);
  const dim = brightness(start), lit = brightness(held);
  check(lit > dim + 8, `the first touch did not clear the drag hint (brightness ${dim.toFixed(0)} -> ${lit.toFixed(0)})`);
  check(!game.said('Shooting at:'), 'fired before the finger was lifted');

  // Rolling on with the finger held, until the release hint dims the view again.
  const until = Date.now() + 40000;
  let hint = null;
  while (!hint && Date.now() < until) {
    await game.frames(10);
    const shot = await game.pixels();
    if (brightness(shot) < (dim + lit) / 2) hint = shot;
  }
  check(hint, 'the release hint never showed while the finger was held');
  await t.touchEnd();
  await game.frames(20);
  check(brightness(await game.pixels()) > (dim + lit) / 2, 'the release hint stayed after the finger was lifted');
  check(game.said('Shooting at:') || game.said('Hit object:'), 'the lift the release hint asks for did not fire');
  // The tutorial passed, a drag and a lift after the reload fire.
  await game.frames(90);
  game.log = [];
  await t.touchStart(width / 2, height * 0.4);
  await game.drag([width / 2, height * 0.4], [width * 0.6, height * 0.35], 4);
  await t.touchEnd();
  await game.frames(10);
  check(game.said('Shooting at:') || game.said('Hit object:'), 'lifting the finger did not fire');
  check(/^outcome: level 1 still playing/.test(await game.status()), `level 1 ended early: ${await game.status()}`);
  await game.close();
}

// The bot wins level 1; a touch on NEXT loads level 2; after a reload the level and the coins
// are those stored.
async function botAndProgress(browser) {
  const game = await Game.open(browser, '?bot');
  await game.until(() => /level 1 completed/.test(Module.status), 'the bot to win level 1', 150000);
  const won = await game.status();
  // The end screen's entrance, then its button; a loaded machine shows fewer frames a second.
  await game.frames(90);
  let shot = null, next = null;
  for (let tries = 0; !next && tries < 40; ++tries) {
    await game.frames(10);
    shot = await game.pixels();
    next = greenButton(shot);
  }
  check(next, 'no NEXT button on the win screen', shot);
  await game.page.touchscreen.tap(next[0], next[1]);
  await game.until(() => /^outcome: level 2 still playing/.test(Module.status), 'level 2 after NEXT', 30000);
  await game.until(() => !Module.storeSaving(), 'the progress to be saved');
  const wallet = /wallet (\d+)/.exec(await game.status())[1];
  check(Number(wallet) >= Number(/earned (\d+)/.exec(won)[1]) && Number(wallet) > 0,
        `the coins won are not in the wallet: "${won}", then "${await game.status()}"`);

  game.log = [];
  await game.page.reload();
  await game.frames(5);
  await game.until(() => /^outcome: level 2/.test(Module.status), 'level 2 after the reload');
  const after = await game.status();
  check(after.includes(`wallet ${wallet};`), `after the reload the wallet reads "${after}", not ${wallet}`);
  check(!game.said('cannot be kept'), 'the store said it cannot keep progress');
  await game.close();
}

// Without the page's storage the store says so once, and the game plays on.
async function noStorage(browser) {
  const game = await Game.open(browser, '', {storage: false});
  const note = await game.page.$eval('#note', (e) => e.textContent);  // shown for a few seconds
  check(/not saved/.test(note), `the page's note reads "${note}"`);
  await game.frames(30);
  const said = game.log.filter((l) => l.includes('progress cannot be kept in this browser'));
  check(said.length === 1, `the missing storage was said ${said.length} times`);
  await game.close();
}

// The same program under node prints the native program's outcome line.
async function nodeOutcome() {
  const args = ['--bot', '--levels', '3', '--memory-store'];
  const last = (out) => out.trim().split('\n').filter((l) => l.startsWith('outcome:')).pop();
  const js = childProcess.execFileSync('node', ['--no-experimental-fetch', path.join(site, 'vellicor.js'), ...args],
                                       {cwd: site, encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']});
  check(fs.existsSync(nativeApp), `${nativeApp} is missing: build the release preset first`);
  const native = childProcess.execFileSync(nativeApp, args, {encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore']});
  check(last(js) && last(js) === last(native), `node printed "${last(js)}", the native program "${last(native)}"`);
}

// Frames per second of a rail-shooter fight (the bot on level 1, ten seconds in).
async function fightRate(browser) {
  const game = await Game.open(browser, '?bot');
  await new Promise((r) => setTimeout(r, 10000));
  const count = async () => [await game.page.evaluate(() => Module.framesShown), Date.now()];
  const [f0, t0] = await count();
  await new Promise((r) => setTimeout(r, 5000));
  const [f1, t1] = await count();
  figures.fightFps = ((f1 - f0) * 1000) / (t1 - t0);
  await game.close();
}

async function main() {
  for (const f of ['index.html', 'vellicor.js', 'vellicor.wasm', 'vellicor.data'])
    check(fs.existsSync(path.join(site, f)), `${path.join(site, f)} is missing: build the web preset first`);
  const server = await serve();
  Game.origin = `http://127.0.0.1:${server.address().port}`;
  const browser = await puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // WebGL 2 on the CPU (SwiftShader); no sandbox when run as root, as in CI.
    args: ['--enable-unsafe-swiftshader', '--use-angle=swiftshader', ...(process.getuid() === 0 ? ['--no-sandbox'] : [])],
  });
  // VELLICOR_WEB_TESTS=touchPlay,noStorage runs just those.
  const only = process.env.VELLICOR_WEB_TESTS ? process.env.VELLICOR_WEB_TESTS.split(',') : null;
  const tests = [startScreen, touchPlay, botAndProgress, noStorage, nodeOutcome].filter((t) => !only || only.includes(t.name));
  if (measure) tests.push(fightRate);
  let failed = 0;
  for (const test of tests) {
    const began = Date.now();
    try {
      await test(browser);
      console.log(`web test ${test.name}: passed (${((Date.now() - began) / 1000).toFixed(1)} s)`);
    } catch (e) {
      ++failed;
      console.log(`web test ${test.name}: FAILED: ${e.message}`);
    }
  }
  await browser.close();
  server.close();
  if (measure) {
    const size = (f) => fs.statSync(path.join(site, f)).size;
    console.log(`figures: wasm ${size('vellicor.wasm')} B, data ${size('vellicor.data')} B, js ${size('vellicor.js')} B; ` +
                `first frame ${figures.firstFrameMs && figures.firstFrameMs.toFixed(0)} ms after the page began; ` +
                `fight ${figures.fightFps && figures.fightFps.toFixed(1)} frames/s at ${width}x${height}`);
  }
  console.log(failed ? `web tests: ${failed} of ${tests.length} failed` : `web tests: all ${tests.length} passed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
