// Keeps the target non-empty while its folder fills up.
