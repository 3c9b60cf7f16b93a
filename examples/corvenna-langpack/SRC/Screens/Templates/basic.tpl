template=basic
