import { mount } from "svelte";
import { startPage } from "./lib/page.js";
import AppShell from "./AppShell.svelte";

mount(AppShell, { target: startPage("main") });
