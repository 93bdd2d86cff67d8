import { mount } from "svelte";
import { startPage } from "./lib/page.js";
import { startRouteHandshake } from "./lib/pendingRoute.js";
import AppShell from "./AppShell.svelte";

const target = startPage();
startRouteHandshake();
mount(AppShell, { target });
