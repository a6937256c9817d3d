// Shared test fixtures are added to this library as the areas need them.
