import { mount } from "svelte";
import { startPage } from "./lib/page.js";
import QuickAdd from "./QuickAdd.svelte";

mount(QuickAdd, { target: startPage() });
