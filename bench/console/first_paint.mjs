// The console page's load in Debian's headless Chromium: for each of RUNS loads in a fresh tab,
// the first paint and first contentful paint, and the moment the robot's state is on the page (the
// status line filled from the API), in milliseconds from the start of navigation. One JSON line each.
// Environment: QB_CONSOLE_URL, QB_PLAYWRIGHT, QB_PROFILE; argument: RUNS (default 5).
const { chromium } = await import(process.env.QB_PLAYWRIGHT);
const runs = Number(process.argv[2] ?? 5);
const context = await chromium.launchPersistentContext(process.env.QB_PROFILE, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
for (let i = 0; i < runs; ++i) {
  const page = await context.newPage();
  await page.goto(process.env.QB_CONSOLE_URL);
  await page.waitForFunction(() => document.getElementById('status').textContent !== '连接中…');
  const times = await page.evaluate(() => {
    const paint = Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime]));
    return { firstPaint: paint['first-paint'], firstContentfulPaint: paint['first-contentful-paint'], stateShown: performance.now() };
  });
  console.log(JSON.stringify(times));
  await page.close();
}
await context.close();
