export const featuredIngredients = Object.freeze([
  "chicken", "beef", "salmon", "eggs", "pasta", "rice", "potatoes", "tomatoes", "mushrooms", "tofu",
]);

export const cuisines = Object.freeze([
  "American", "British", "Chinese", "French", "Greek", "Indian", "Italian", "Japanese", "Mexican",
  "Moroccan", "Spanish", "Thai", "Turkish", "Vietnamese",
]);

const inCategories = (...names) => (meal) => names.includes(meal?.category);

// Filters over a meal's category, in the order the diet choice lists them.
export const diets = Object.freeze({
  any: () => true,
  vegetarian: inCategories("Vegetarian", "Vegan", "Side", "Dessert", "Pasta", "Breakfast"),
  vegan: inCategories("Vegan"),
  pescatarian: inCategories("Seafood", "Vegetarian", "Vegan", "Pasta", "Side"),
  "no-pork": (meal) => meal?.category !== "Pork",
});

// Most rules match the start of a word, so "peanuts" and "lasagne" count; only eggs need the
// whole word, or "eggplant" would.
export const allergenRules = Object.freeze([
  { name: "Gluten", pattern: /\b(flour|bread|breadcrumb|pasta|noodle|spaghetti|lasagn|wheat|barley|couscous|bulgur|semolina|soy sauce|pastry|tortilla|pita|crouton|beer)/i },
  { name: "Dairy", pattern: /\b(milk|butter|cheese|cream|yog(h)?urt|parmesan|mozzarella|cheddar|feta|ghee|paneer|ricotta|mascarpone|brie|gouda)/i },
  { name: "Eggs", pattern: /\b(egg|eggs|mayonnaise|mayo|meringue)\b/i },
  { name: "Nuts", pattern: /\b(almond|peanut|walnut|cashew|pecan|pistachio|hazelnut|pine nut|macadamia|nut butter|praline)/i },
  { name: "Shellfish", pattern: /\b(shrimp|prawn|crab|lobster|clam|mussel|oyster|scallop|crayfish|squid|calamari)/i },
  { name: "Fish", pattern: /\b(salmon|tuna|cod|haddock|anchov|fish|sardine|mackerel|trout|halibut|tilapia)/i },
  { name: "Soy", pattern: /\b(soy|soya|tofu|edamame|miso|tempeh|teriyaki)/i },
  { name: "Sesame", pattern: /\b(sesame|tahini)/i },
]);
