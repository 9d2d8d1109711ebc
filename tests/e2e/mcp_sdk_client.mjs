// Drives `quillary mcp` with the official TypeScript SDK client, the way assistants
// start it. Usage: node mcp_sdk_client.mjs BINARY SITE. Prints one JSON summary line.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, site] = process.argv.slice(2);
const transport = new StdioClientTransport({ command: binary, args: ["mcp"], env: process.env, stderr: "inherit" });
const client = new Client({ name: "quillary-test", version: "1.0.0" });
await client.connect(transport);

const text = (result) => result.content[0].text;
const { tools } = await client.listTools();
const project = await client.callTool({ name: "project", arguments: { project: site } });
const queued = await client.callTool({
  name: "queue_linkedin",
  arguments: { project: site, lang: "en", body: "Written through the SDK" },
});
const listed = await client.callTool({ name: "list_posts", arguments: { project: site, kind: "linkedin" } });
const missing = await client.callTool({ name: "no_such_tool", arguments: {} });
await client.close();

console.log(JSON.stringify({
  server: client.getServerVersion(),
  tools: tools.map((t) => t.name),
  project: JSON.parse(text(project)).project,
  queued: JSON.parse(text(queued)).queued,
  topics: JSON.parse(text(listed)).posts.en.queue.map((row) => row.topic),
  missing: { isError: missing.isError, text: text(missing) },
}));
