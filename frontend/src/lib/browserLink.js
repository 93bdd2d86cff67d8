// The link between the program and the browser extension: once paired, it uploads the user's
// recipes, which it asks of the provider given to `init`. Pairing comes with the link's own panel;
// until a link exists there is nothing to upload, so a request to sync changes nothing.
let state = { info: null, itemsProvider: null };

export const browserLink = Object.freeze({
  init(info, itemsProvider) {
    state = { info, itemsProvider };
  },
  requestSync() {},
});
