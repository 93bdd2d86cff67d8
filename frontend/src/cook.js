import { mount } from "svelte";
import { startPage } from "./lib/page.js";
import CookMode from "./CookMode.svelte";

mount(CookMode, { target: startPage() });
