// A caller on a web terminal, end to end: the door on a listening socket
// (raw, as a web gateway reaches a door), websockify in front of it serving
// caller.html, and xterm.js in headless Chromium driven by puppeteer-core.
// Checked: --charset=auto finds UTF-8 (xterm.js answers the cursor position
// request with column 2), nothing of the probe stays on the screen, the
// clear homes the cursor, and the browser's keys: an arrow ends the any-key
// pause as one key, arrows, Home, PgDn, Insert and function keys type
// nothing at the menu, Backspace (DEL) erases; the sign-off, after a clear,
// starts at the top (the home the door adds under UTF-8).
//
// node browser_caller.mjs TAVMER DEMO_DIR MODULES_DIR CHROMIUM
// Exit 0 when every check held, 1 when one failed.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const [tavmer, demo_dir, modules_dir, chromium] = process.argv.slice(2);
const require = createRequire(path.join(modules_dir, 'package.json'));
const puppeteer = require('puppeteer-core');
const here = path.dirname(new URL(import.meta.url).pathname);
const WAIT_MS = 15000;

let passed = 0;
let failed = 0;
function check(what, ok, detail = '') {
    if (ok) {
        ++passed;
        console.log(`ok: ${what}`);
    } else {
        ++failed;
        console.log(`FAILED: ${what}${detail ? '\n' + detail : ''}`);
    }
}

function free_port() {
    return new Promise((resolve) => {
        const server = net.createServer();
        server.listen(0, '127.0.0.1', () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

async function until(what, done, limit = WAIT_MS) {
    const end = Date.now() + limit;
    for (;;) {
        const value = await done();
        if (value) return value;
        if (Date.now() > end) return null;
        await new Promise((r) => setTimeout(r, 50));
    }
}

// The demo node, copied: the door writes its credit there.
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tavmer-browser-'));
fs.cpSync(demo_dir, path.join(work, 'node'), { recursive: true });
const web = path.join(work, 'web');
fs.mkdirSync(web);
fs.copyFileSync(path.join(here, 'caller.html'), path.join(web, 'caller.html'));
fs.copyFileSync(path.join(modules_dir, 'node_modules/@xterm/xterm/lib/xterm.js'), path.join(web, 'xterm.js'));
fs.copyFileSync(path.join(modules_dir, 'node_modules/@xterm/xterm/css/xterm.css'), path.join(web, 'xterm.css'));
const log = path.join(work, 'calls.log');

const children = [];
function start(command, args, options = {}) {
    const child = spawn(command, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    child.output = '';
    child.stdout.on('data', (d) => (child.output += d));
    child.stderr.on('data', (d) => (child.output += d));
    child.exit_code = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    children.push(child);
    return child;
}

// The door's line: a listening socket as descriptor 3, which the door
// accepts its caller on (no telnet: the gateway passes bytes).
const door_port = await free_port();
const door = start('python3', ['-c', `
import os, socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", ${door_port}))
s.listen(1)
if s.fileno() != 3:
    os.dup2(s.fileno(), 3)
os.set_inheritable(3, True)
os.execv(sys.argv[1], sys.argv[1:])
`, tavmer, '--line=fd:3', '--charset=auto', '--view=none', `--log=${log}`, 'REMOTE.CNF'],
    { cwd: path.join(work, 'node') });
const web_port = await free_port();
const gateway = start('websockify', ['--web', web, String(web_port), `127.0.0.1:${door_port}`]);

let browser = null;
try {
    await until('the gateway', () =>
        new Promise((resolve) => {
            const c = net.connect(web_port, '127.0.0.1', () => { c.end(); resolve(true); });
            c.on('error', () => resolve(false));
        }));
    browser = await puppeteer.launch({
        executablePath: chromium,
        headless: 'shell',
        args: ['--no-sandbox', '--disable-gpu'],
    });
    const page = await browser.newPage();
    await page.goto(`http://127.0.0.1:${web_port}/caller.html`);
    const rows = () => page.evaluate(() => window.screen_rows());
    const screen = async () => (await rows()).join('\n');
    const shows = (text) => until(text, async () => (await screen()).includes(text));

    if (!(await shows('Press [Any Key]'))) throw new Error(`no welcome: ${await screen()}\n${door.output}${gateway.output}`);
    check('the welcome screen and its pause arrive', true);
    const log_text = () => (fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '');
    const probe = log_text().match(/charset .*/);
    check('the probe finds UTF-8: xterm.js answers column 2',
        probe && probe[0].startsWith('charset utf8, found by --charset=auto: the terminal answered column 2'),
        log_text());
    const welcome = await screen();
    check('the frames arrive as UTF-8 box drawing', welcome.includes('╔') && welcome.includes('║'), welcome);
    check('nothing of the probe is left on the screen',
        !/é|Ã|6n|\d;\dR/.test(welcome), welcome);
    // The pause takes any key: Up arrow (ESC [ A) is one key, whole.
    await page.keyboard.press('ArrowUp');
    check('Up arrow ends the pause and the menu comes', await shows('Which File Would You Like To See ?'),
        await screen());
    const menu_row = async () => (await rows()).find((r) => r.includes('Which File')) || '';
    for (const key of ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'Home', 'End', 'PageUp',
        'PageDown', 'Insert', 'Delete', 'F1', 'F5', 'F12']) {
        await page.keyboard.press(key);
    }
    await page.keyboard.type('4');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('1');
    await until('the echo', async () => (await menu_row()).endsWith('(1 - 5) 1'), 3000);
    check('the browser\'s cursor and function keys type nothing; Backspace erases',
        (await menu_row()).endsWith('(1 - 5) 1'), await menu_row());
    await page.keyboard.press('Enter');
    check('the answer 1 shows the first screen', await shows('ABOUT THIS DOOR'), await screen());
    await shows('Press [Any Key]');
    await page.keyboard.press('F2');
    check('F2 ends the pause as one key', await shows('Which File Would You Like To See ?'), await screen());
    await page.keyboard.type('x');
    await page.keyboard.press('Enter');
    check('the sign-off comes at the top of a cleared screen',
        await until('sign-off', async () => (await rows()).slice(0, 4).join('\n').includes('Tavmer v')),
        await screen());
    const code = await Promise.race([door.exit_code, new Promise((r) => setTimeout(() => r('still running'), WAIT_MS))]);
    check('the door ends with errorlevel 0', code === 0, `exit ${code}\n${door.output}`);
} catch (error) {
    check('the browser run', false, String(error && error.stack || error));
} finally {
    if (browser) await browser.close().catch(() => {});
    for (const child of children) if (child.exitCode === null) child.kill('SIGTERM');
    fs.rmSync(work, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
