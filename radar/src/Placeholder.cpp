namespace morvel::loudness {}
