// Runs one operation of Node's basic-ftp client against a server and prints
// its result as JSON: the end-to-end tests call it once per operation.
//
//   node client.js HOST PORT USER PASSWORD list REMOTE
//   node client.js HOST PORT USER PASSWORD lastMod REMOTE
//   node client.js HOST PORT USER PASSWORD downloadToDir LOCAL REMOTE
//   node client.js HOST PORT USER PASSWORD uploadFromDir LOCAL REMOTE
"use strict";
const ftp = require("basic-ftp");

async function main() {
    const [host, port, user, password, operation, ...args] = process.argv.slice(2);
    const client = new ftp.Client(15000);
    try {
        await client.access({ host, port: Number(port), user, password, secure: false });
        let result = null;
        switch (operation) {
            case "list":
                result = (await client.list(args[0])).map((entry) => ({
                    name: entry.name,
                    type: entry.isDirectory ? "dir" : entry.isFile ? "file" : "other",
                    size: entry.size,
                    modifiedAt: entry.modifiedAt ? entry.modifiedAt.toISOString() : null,
                }));
                break;
            case "lastMod":
                result = (await client.lastMod(args[0])).toISOString();
                break;
            case "downloadToDir":
                await client.downloadToDir(args[0], args[1]);
                break;
            case "uploadFromDir":
                await client.uploadFromDir(args[0], args[1]);
                break;
            default:
                throw new Error("unknown operation " + operation);
        }
        process.stdout.write(JSON.stringify(result) + "\n");
    } finally {
        client.close();
    }
}

main().catch((error) => {
    process.stderr.write(String(error && error.stack ? error.stack : error) + "\n");
    process.exit(1);
});
