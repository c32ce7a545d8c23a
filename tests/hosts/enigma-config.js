#!/usr/bin/env node
// Writes the test board's ENiGMA½ configuration without oputil's questions:
// the menu templates as the board's menus, a main menu including them,
// config.hjson (telnet on loopback only, every other server off) and the
// door's entries on the doors menu, each under a command of its own.
// Usage: node enigma-config.js ENIGMA_DIR PORT DOORS_JSON
// DOORS_JSON: {"COMMAND": {abracadabra config}, ...}
'use strict';
const fs = require('fs');
const path = require('path');

const [enigmaDir, port, doorsJson] = process.argv.slice(2);
if (!doorsJson) {
    console.error('usage: enigma-config.js ENIGMA_DIR PORT DOORS_JSON');
    process.exit(2);
}
const hjson = require(path.join(enigmaDir, 'node_modules/hjson'));
const templates = path.join(enigmaDir, 'misc/menu_templates');
const menus = path.join(enigmaDir, 'config/menus');
fs.mkdirSync(menus, { recursive: true });

const parts = ['login', 'new_user', 'message_base', 'private_mail', 'file_base', 'doors', 'activitypub'];
const included = parts.map(part => {
    const name = `test-${part}.hjson`;
    fs.copyFileSync(path.join(templates, `${part}.in.hjson`), path.join(menus, name));
    return name;
});
const mainMenu = fs
    .readFileSync(path.join(templates, 'main.in.hjson'), 'utf8')
    .replace(/%INCLUDE_FILES%/g, included.join('\n\t\t'));
fs.writeFileSync(path.join(menus, 'test-main.hjson'), mainMenu);

const doorsFile = path.join(menus, 'test-doors.hjson');
const doorsMenus = hjson.rt.parse(fs.readFileSync(doorsFile, 'utf8'));
const doors = JSON.parse(fs.readFileSync(doorsJson, 'utf8'));
for (const [command, config] of Object.entries(doors)) {
    const menu = `doorTavmer${command}`;
    doorsMenus.menus[menu] = { desc: config.name, module: 'abracadabra', config };
    doorsMenus.menus.doorsMainMenu.submit.push({ value: { command }, action: `@menu:${menu}` });
}
fs.writeFileSync(doorsFile, hjson.stringify(doorsMenus, { bracesSameLine: true }));

const off = { enabled: false };
const config = {
    general: { boardName: 'Tavmer Test Board', menuFile: path.join(menus, 'test-main.hjson') },
    term: { checkUtf8Encoding: true, checkAnsiHomePosition: true },
    loginServers: {
        telnet: { port: Number(port), address: '127.0.0.1', enabled: true },
        ssh: off,
        webSocket: { ws: off, wss: off },
    },
    contentServers: {
        web: { http: off, https: off },
        gopher: off,
        nntp: { nntp: off, nntps: off },
    },
    messageConferences: {
        local: {
            name: 'Local', desc: 'Local talk', sort: 1, default: true,
            areas: { general: { name: 'General', desc: 'General talk', sort: 1, default: true } },
        },
    },
    logging: { rotatingFile: { level: 'debug' } },
};
fs.writeFileSync(path.join(enigmaDir, 'config/config.hjson'), hjson.stringify(config));
