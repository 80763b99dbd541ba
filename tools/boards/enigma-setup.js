// Sets up a copy of ENiGMA½ for the trial, with the board's own modules; run
// from the copy's directory with node, after `oputil.js config new`:
//
//   node enigma-setup.js PORT KIT_HJSON DOOR_DIR USER PASSWORD
//
// - the telnet server listens on 127.0.0.1:PORT;
// - every entry of the kit's enigma-doors.hjson goes into the doors menu
//   file, each reached by typing its name in capitals (DOORKERBLOSTDIO, ...);
//   the door commands are kept as the kit has them, only the door's
//   directory (cwd, the sysop's own choice) becomes DOOR_DIR;
// - the caller USER is added with PASSWORD, as the new-user form would.
// It prints each command it added and the program the entry runs, a tab
// between, one entry a line.
'use strict';

const fs = require('fs');
const path = require('path');

const root = process.cwd();
const hjson = require(path.join(root, 'node_modules/hjson'));
const [port, kitPath, doorDir, userName, password] = process.argv.slice(2);

const configPath = path.join(root, 'config/config.hjson');
const config = hjson.rt.parse(fs.readFileSync(configPath, 'utf8'));
config.loginServers.telnet.port = parseInt(port, 10);
config.loginServers.telnet.address = '127.0.0.1';
fs.writeFileSync(configPath, hjson.rt.stringify(config));

const kit = hjson.parse(fs.readFileSync(kitPath, 'utf8'));
const doorsPath = fs
    .readdirSync(path.join(root, 'config/menus'))
    .filter(name => name.endsWith('-doors.hjson'))
    .map(name => path.join(root, 'config/menus', name))[0];
const doors = hjson.rt.parse(fs.readFileSync(doorsPath, 'utf8'));
const commands = [];
for (const [name, menu] of Object.entries(kit)) {
    if (menu.config && menu.config.cwd) {
        menu.config.cwd = doorDir;
    }
    doors.menus[name] = menu;
    const command = name.toUpperCase();
    doors.menus.doorsMainMenu.submit.push({
        value: { command },
        action: `@menu:${name}`,
    });
    const config = menu.config || {};
    let program = config.cmd || '';
    if (program.endsWith('/env')) {
        program = (config.args || []).find(arg => !arg.includes('=')) || '';
    }
    commands.push(`${command}\t${program}`);
}
fs.writeFileSync(doorsPath, hjson.rt.stringify(doors));

const common = require(path.join(root, 'core/oputil/oputil_common.js'));
common.initConfigAndDatabases(err => {
    if (err) {
        console.error(`the board's configuration or databases: ${err.message}`);
        process.exit(1);
    }
    const User = require(path.join(root, 'core/user.js'));
    const UserProps = require(path.join(root, 'core/user_property.js'));
    const user = new User();
    user.username = userName;
    user.properties[UserProps.RealName] = userName;
    user.properties[UserProps.Birthdate] = new Date('1975-12-10').toISOString();
    user.properties[UserProps.Sex] = 'F';
    user.properties[UserProps.Location] = 'London, UK';
    user.properties[UserProps.Affiliations] = 'none';
    user.properties[UserProps.EmailAddress] = 'dora@example.com';
    user.create({ password }, err => {
        if (err) {
            console.error(`adding ${userName}: ${err.message}`);
            process.exit(1);
        }
        console.log(commands.join('\n'));
        process.exit(0);
    });
});
