// Placeholder until the read deadline lands.
