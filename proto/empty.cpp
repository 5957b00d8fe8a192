// keeps the protocol library valid before any .proto file exists
