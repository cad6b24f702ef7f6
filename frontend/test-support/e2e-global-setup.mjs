// Starts the loopback server for the browser tests on a free port (several build folders may
// run their suites at once) and tells the workers where it is.
import { serveDist } from "./serve-dist.mjs";

export default async function globalSetup() {
  const server = await serveDist({ port: 0 });
  process.env.PELMOX_E2E_BASE_URL = server.url;
  process.env.PELMOX_E2E_POLICY = server.policy;
  return async () => {
    await server.close();
  };
}
