// Placeholder until the search sources exist; remove when adding them.
