// Replies may arrive in any order. Each request asks `begin()` for a check that stays true only while
// no newer request has begun and nothing has been dropped since, so a late answer to an older
// request is recognised and left unused.
export function newestOnly() {
  let newest = 0;
  return {
    begin() {
      const mine = ++newest;
      return () => mine === newest;
    },
    drop() {
      newest++;
    },
  };
}
