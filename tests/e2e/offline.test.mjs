// End to end: the stand-in service stops while the program runs: the offline banner shows and the
// pages read before come from the cache; once the service is back a fresh read hides the banner.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { eventually, startOnMainPage } from "./harness.mjs";

let app;

before(async () => {
  app = await startOnMainPage(".sb input");
});

after(() => app?.stop());

const open = async (route, ready) => {
  await app.exec(`location.hash = ${JSON.stringify("#" + route)};`);
  await eventually(() => app.exec(`return !!document.querySelector(${JSON.stringify(ready)});`), { what: route });
};
const cardNames = () => app.exec(`return [...document.querySelectorAll(".rcard .name")].map((e) => e.textContent);`);
const bannerShown = () => app.exec(`return !!document.querySelector(".offline");`);

test("offline shows the banner and the recipes read before; back online hides it", async () => {
  await open("/find?ingredient=beef", ".grid .rcard");
  const online = await cardNames();
  await open("/recipe?id=52771", ".recipe h1");
  assert.equal(await bannerShown(), false);

  await app.stopService();
  await open("/find?q=offline", ".empty");
  await eventually(bannerShown, { what: "the offline banner" });
  assert.equal(
    await app.exec(`return document.querySelector(".offline").textContent;`),
    "Offline — showing saved results. We'll refresh when you're back.",
  );

  await open("/find?ingredient=beef", ".grid .rcard");
  assert.deepEqual(await cardNames(), online);
  await open("/recipe?id=52771", ".recipe h1");
  assert.equal(await app.exec(`return document.querySelector(".recipe h1").textContent;`), "Spicy Arrabiata Penne");
  assert.equal(await bannerShown(), true);

  await app.restartService();
  await open("/find?q=soup", ".grid .rcard");
  await eventually(async () => !(await bannerShown()), { what: "the banner to go" });
});
